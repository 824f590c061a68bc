#pragma once

class QString;

namespace kestovane {

// Prints one diagnostic line to standard output and flushes it, so the line is there even when the
// process ends at once. Never on the audio thread.
void printDiagnosticLine(const QString& line);

} // namespace kestovane
