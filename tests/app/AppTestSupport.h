#pragma once

// Tools of the main program's tests: a window that records the messages it
// gets, and solid pictures to skin windows with.

#include "QtTestSupport.h"
#include "TestSupport.h"
#include "Wnd.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// A created window that keeps every message it gets, posted or sent.
class RecordingWnd : public mfcx::Wnd
{
public:
    struct Seen
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::shared_ptr<mfcx::MsgPayload> payload;
    };

    RecordingWnd() { Create(nullptr, mfcx::Rect(0, 0, 10, 10), 0, false); }

    std::vector<Seen> messages;

    std::vector<Seen> Of(UINT message) const
    {
        std::vector<Seen> found;
        for (const Seen& seen : messages) {
            if (seen.message == message) found.push_back(seen);
        }
        return found;
    }

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        messages.push_back({msg.message, msg.wParam, msg.lParam, std::move(msg.payload)});
        return 0;
    }
};

// A picture of one colour saved as PNG (the picture library reads the
// content, whatever the name's extension).
inline std::string WritePicture(const std::filesystem::path& path, int width, int height, COLORREF colour)
{
    std::filesystem::create_directories(path.parent_path());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    picture.save(QString::fromStdString(path.string()), "PNG");
    return path.string();
}

} // namespace apptest
