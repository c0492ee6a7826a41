// The names both sides of the tool messages agree on. A message is a 32-bit
// client message of type kMessageAtom to the tool's window: data[0] the
// message number, data[1] the window for the reply (0: posted, no reply),
// data[2] a serial. The reply goes to that window, of type kReplyAtom, with
// the same number and serial, and data[1] kDone; while the tool handles the
// message it sends the same reply with kBusy every kBusyIntervalMs, so a
// sender can tell a tool at work from one that has stopped. The tool's
// message window carries the property kMarkAtom.
#pragma once

namespace toolprotocol {
constexpr char kMessageAtom[] = "_CORRABEC_TOOL_MESSAGE";
constexpr char kReplyAtom[] = "_CORRABEC_TOOL_REPLY";
constexpr char kMarkAtom[] = "_CORRABEC_TOOL_WINDOW";
constexpr unsigned kDone = 0;
constexpr unsigned kBusy = 1;
constexpr int kBusyIntervalMs = 500;
} // namespace toolprotocol
