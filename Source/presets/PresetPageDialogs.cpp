#include "presets/PresetPageDialogs.h"

void PresetPageDialogs::ShowMenu (const juce::PopupMenu& menu, Answer answer) const
{
    if (standIn.showMenu)
        return standIn.showMenu (menu, std::move (answer));

    auto shown = menu;
    shown.showMenuAsync (juce::PopupMenu::Options(), std::move (answer));
}

void PresetPageDialogs::Ask (const Question& question, Answer answer) const
{
    if (standIn.ask)
        return standIn.ask (question, std::move (answer));

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, question.title, question.message,
                                        question.okText, question.cancelText, nullptr,
                                        juce::ModalCallbackFunction::create (std::move (answer)));
}

void PresetPageDialogs::Reveal (const juce::File& file) const
{
    if (standIn.reveal)
        return standIn.reveal (file);

    file.revealToUser();
}
