/*
 * Shows the update check's answers as asynchronous framework alerts, so no dialog blocks the
 * caller. Both questions share one callback factory, which opens the download page only when the
 * first button is pressed.
 */
#include "dialogs/UpdateMessages.h"

#include "dialogs/CallHome.h"
#include "platform/WebPages.h"

namespace UpdateMessages
{
namespace
{
// The lambda holds its own copy of the address, so the caller's string may be gone before the user
// answers. The result is 1 for the first button and 0 otherwise.
juce::ModalComponentManager::Callback* OpenPageOnFirstButton (const juce::String& pageAddress)
{
    return juce::ModalCallbackFunction::create (
        [pageAddress] (int result)
        {
            if (result == 1)
                WebPages::Open (pageAddress);
        });
}
} // namespace

void ShowAutomaticQuestion (const juce::String& pageAddress)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Plug-in update available",
                                        "Do you want to download the latest version of the plug-in?", "OK", "Cancel",
                                        nullptr, OpenPageOnFirstButton (pageAddress));
}

void ShowManualAnswer (const UpdateCheckOutcome& outcome, const juce::String& pageAddress)
{
    using Answer = UpdateCheckOutcome::Answer;
    switch (outcome.answer)
    {
        case Answer::none:
            return;
        case Answer::noInformation:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Server is unavailable",
                                                    "Please check your internet connection");
            return;
        // Unlike the automatic question, this one has no icon and names its first button
        // "Download".
        case Answer::updateAvailable:
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Plug-In update available",
                                                "Do you want to download the latest version of the Plug-In?",
                                                "Download", "Cancel", nullptr, OpenPageOnFirstButton (pageAddress));
            return;
        case Answer::latestVersion:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Perfect",
                                                    "you are on the latest version");
            return;
    }
}
} // namespace UpdateMessages
