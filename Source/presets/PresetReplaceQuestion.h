#pragma once

#include "presets/ReplaceQuestion.h"

// The "Preset already exists" question as the framework's asynchronous OK / Cancel box.
class PresetReplaceQuestion : public ReplaceQuestion
{
public:
    static constexpr const char* title = "Preset already exists";
    static constexpr const char* message = "This Preset already exists. Do you want to replace it?";
    static constexpr const char* okText = "Ok";
    static constexpr const char* cancelText = "Cancel";

    void Ask (std::function<void (int result)> onAnswer) override;
};
