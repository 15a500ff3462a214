#pragma once

#include <JuceHeader.h>

#include "dialogs/InstanceWindows.h"

// A web link that opens its page through WebPages, like every other page the plug-in opens.
class WebLink : public juce::HyperlinkButton
{
public:
    explicit WebLink (const juce::String& address);

protected:
    void clicked() override;
};

// The about window: the maker's logo on a dark-blue band, the plug-in's version, the
// connected device's serial, a link to the maker's web site and "Close". It keeps copies
// of its texts only; the instance's window list owns it and closes it with the instance.
class AboutUs : public InstanceWindow, public juce::Button::Listener
{
public:
    // The maker's web site, on the host the update check asks.
    static juce::String MakerWebAddress();

    AboutUs (const juce::String& title, juce::Colour background, const juce::String& serial,
             const juce::String& version);
    ~AboutUs() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const juce::String& GetVersionText() const noexcept { return versionText; }
    const juce::String& GetSerialText() const noexcept { return serialText; }
    juce::Button& GetCloseButton() noexcept { return closeButton; }
    juce::Button& GetWebLink() noexcept { return webLink; }

private:
    juce::String versionText, serialText;
    juce::TextButton closeButton;
    WebLink webLink { MakerWebAddress() };
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUs)
};
