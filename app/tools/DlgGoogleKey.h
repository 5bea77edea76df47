#pragma once

// The map service key ([CONFIG] GOOGLE_KEY): an edit field with the current
// key. OK stores the text as one line (line breaks the field wraps or takes
// are dropped, so the key cannot spill into other settings); an empty text
// removes the key. Cancel stores nothing. When the tile address ([MAP]
// TileUrl) holds a login, a note below the field says whose it is and to
// which host it goes (never its password), and that it travels in the
// clear over http.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DlgPopupBase.h"

#include <QLabel>
#include <QPlainTextEdit>

class CDlgGoogleKey : public CDlgPopupBase
{
public:
    static constexpr UINT kKeyId = 1136;
    static constexpr UINT kLoginNoteId = 1137;

    explicit CDlgGoogleKey(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;

private:
    CCxButton m_ok;
    CCxButton m_cancel;
    QPlainTextEdit m_key;
    QLabel m_loginNote; // shown when the tile address holds a login
};
