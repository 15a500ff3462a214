/*
 * Shows the replace question as the framework's asynchronous OK / Cancel box; the callback
 * receives 1 for OK.
 */
#include "presets/PresetReplaceQuestion.h"

#include <JuceHeader.h>

void PresetReplaceQuestion::Ask (std::function<void (int result)> onAnswer)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, title, message, okText, cancelText, nullptr,
                                        juce::ModalCallbackFunction::create (std::move (onAnswer)));
}
