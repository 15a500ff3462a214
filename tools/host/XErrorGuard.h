#pragma once

namespace quell::host
{
// A console program gets no X error handler from the framework (it installs one
// only in full applications), so Xlib's default one would end the whole host on the
// first protocol error a plug-in's window causes. This installs one that logs the
// error to stderr (each kind of error once) and carries on. libX11 is opened at run
// time: without it (or without a display) there is nothing to guard and the call does
// nothing.
// Returns true when the handler is in place. Safe to call more than once.
bool installXErrorHandler();
} // namespace quell::host
