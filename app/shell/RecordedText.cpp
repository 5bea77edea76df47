/*
 * Decodes recorder bytes as UTF-8. When the decoder reports invalid or incomplete sequences, the
 * same bytes are decoded again as GBK through GbkToUnicode.
 */
#include "RecordedText.h"

#include "CodePage.h"

#include <QTextCodec>

#include <cstring>

QString RecordedText(const char* bytes, size_t maxBytes)
{
    if (bytes == nullptr) return {};
    const int length = static_cast<int>(strnlen(bytes, maxBytes));
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes, length, &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) return text;
    return QString::fromStdWString(GbkToUnicode(bytes, length));
}
