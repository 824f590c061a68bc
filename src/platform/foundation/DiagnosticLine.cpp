/*
 * Encodes the line for the locale and writes it with its newline in one call.
 */
#include "platform/foundation/DiagnosticLine.h"

#include <QString>

#include <cstdio>

namespace kestovane {

void printDiagnosticLine(const QString& line)
{
    std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace kestovane
