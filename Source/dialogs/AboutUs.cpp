/*
 * Builds the about window and its link. WebLink sends its click to WebPages. AboutUs is a fixed
 * 300 by 300 window. It paints the white background, the dark top band with the logo, and the
 * version and serial texts itself, and it places the close button and the link at fixed spots. The
 * link is the window's non-owned content and the close button a plain child, so the destructor
 * unhooks both before the members go.
 */
#include "dialogs/AboutUs.h"

#include "core/GlobalSettings.h"
#include "editor/SkinPictures.h"
#include "platform/WebPages.h"

WebLink::WebLink (const juce::String& address) : juce::HyperlinkButton (address, juce::URL (address))
{
    setTooltip (juce::translate (address));
}

// Replaces the button's own launch of its URL, so the page opens through WebPages.
void WebLink::clicked() { WebPages::Open (getURL().toString (false)); }

juce::String AboutUs::MakerWebAddress() { return "https://" + juce::String (GlobalSettings::makerHostText) + "/"; }

AboutUs::AboutUs (const juce::String& title, juce::Colour background, const juce::String& serial,
                  const juce::String& version)
    : InstanceWindow (title, background, juce::DocumentWindow::allButtons, true),
      versionText ("Version : " + version + "\n"), serialText ("Serial number : " + serial)
{
    closeButton.setName ("new button");
    // Beside the content, not in it: the window itself paints the logo and texts around
    // both. The window's own overload (in debug builds) refuses any child but its content.
    juce::Component::addAndMakeVisible (closeButton);
    closeButton.setButtonText (juce::translate ("Close"));
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener (this);

    // Non-owned because the link is a member and the window must never delete it; false keeps the
    // window at its own size instead of the link's.
    setContentNonOwned (&webLink, false);

    logo = SkinPictures::Shared (SkinPictures::logo);
    setSize (300, 300);
}

AboutUs::~AboutUs()
{
    closeButton.removeListener (this);
    // Taken out as content before the members go, so the window holds no pointer to the link while
    // it is destroyed.
    clearContentComponent();
    // The process keeps a shared picture only while somebody holds it.
    logo = {};
    // Comes after the handle is emptied, so this window's logo counts as unused.
    SkinPictures::ReleaseUnusedShared();
}

void AboutUs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffffffff));
    g.setColour (juce::Colour (0xff07305c));
    // The band covers the top half, from 0 to 150, and the logo (35 to 115) sits inside it.
    g.fillRect (0, 0, 300, 150);

    g.setColour (juce::Colour (0xff000000));
    if (logo.isValid())
        g.drawImage (logo, { 35.0f, 35.0f, 230.0f, 80.0f });

    g.drawText (versionText, 88, 160, 128, 24, juce::Justification::centredLeft, true);
    g.drawText (serialText, 48, 224, 200, 24, juce::Justification::centredLeft, true);
}

void AboutUs::resized()
{
    // Fixed spots that fit the 300 by 300 size set in the constructor.
    closeButton.setBounds (112, 256, 78, 24);
    webLink.setBounds (24, 192, 248, 24);
}

void AboutUs::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        CloseWindow();
}
