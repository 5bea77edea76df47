#pragma once

// The texts of Qt's own windows that the program shows (the file and print
// dialogs, the buttons of their questions, the edit menus of text fields),
// in the program's language: each of Qt's texts that the program shows has
// an id of the language file (LanguageIds.h), and this translator answers
// Qt with that text. A "\n" in such a text stands for a line break. Texts
// of Qt that no window shows (key names, layout direction) are left to Qt.
//
// Installed on the application once the language file is chosen; the
// windows take their texts as they are made. User-interface thread.

#include <QTranslator>

class CQtTexts final : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;

    // Whether the text is one this translator answers.
    static bool Covers(const char* context, const char* sourceText);
};
