/*
 * Tracks whether the user is dragging, through the slider's drag hooks.
 */
#include "editor/Knob.h"

Knob::Knob (int knobId) : id (knobId) {}

Knob::~Knob() = default;

void Knob::startedDragging() { dragging = true; }

void Knob::stoppedDragging() { dragging = false; }
