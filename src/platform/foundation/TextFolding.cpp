#include "platform/foundation/TextFolding.h"

#include <QChar>
#include <QList>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kestovane {

namespace {

bool isPlainAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) { return character.unicode() < 0x80; });
}

} // namespace

QString foldedText(const QString& text)
{
    const QString lowered = QLocale().toLower(text).toCaseFolded();
    // Plain ASCII has nothing to decompose and no marks to drop, and most texts are: the
    // normalisations would give it back as it is, at several times the cost.
    if (isPlainAscii(lowered)) {
        return lowered;
    }
    const QList<uint> decomposed = lowered.normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> kept;
    kept.reserve(decomposed.size());
    for (uint codePoint : decomposed) {
        if (QChar::category(char32_t(codePoint)) != QChar::Mark_NonSpacing) {
            kept.append(char32_t(codePoint));
        }
    }
    return QString::fromUcs4(kept.constData(), kept.size()).normalized(QString::NormalizationForm_C);
}

QString foldedTrimmedText(const QString& text)
{
    return foldedText(text).trimmed();
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace kestovane
