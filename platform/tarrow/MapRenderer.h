#pragma once

// Marble's side of one map: its models (the theme's data with the place
// labels) and the map drawn from them, on a thread of its own ("map"). The
// data is read once, at the program's priority; the drawing keeps to a
// tenth of a core (a draw that took t waits 9 t before the next), so that
// the map takes a small share of a core that the decoders and the
// painting keep busy, yet comes. Only the plug-ins the map uses are
// loaded, none of which makes a widget on the map thread. The window (CMapView) tells
// it what to show and gets each picture drawn on its own thread, to paint
// beneath the vehicles it draws itself; drawing the window thus costs the
// user-interface thread one copy of the picture.
//
// Threads: made, told and destroyed on the user-interface thread, never
// waiting for the map thread; the reports run there too, never after the
// renderer is destroyed. Destroying it leaves the map thread to free
// Marble's models (which waits for their loading threads) and end; at the
// program's end the loaded models of offline data are left in place.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QThread;

class CMapRenderer
{
public:
    // What to draw: the centre (degrees), Marble's radius (the scale) and
    // the size in pixels, in the Mercator projection.
    struct View
    {
        double longitude = 0;
        double latitude = 0;
        int radius = 0;
        QSize size;
        bool operator==(const View&) const = default;
    };
    // A picture of the map and the view it shows.
    struct Frame
    {
        QImage image;
        View view;
    };
    struct Setup
    {
        QString theme;       // Marble's theme id
        bool online = false; // the theme's texture is downloaded (the street map)
        QString atlasTheme;  // drawn beneath the theme; empty: none
    };
    struct Reports
    {
        std::function<void(const Frame&)> drawn;
        std::function<void()> loaded;       // once, after the first picture of the loaded data
        std::function<void()> tilesMissing; // downloads stopped with tiles not delivered
    };

    // Starts the map thread and loads the theme there; reports go to
    // `receiver`'s thread while it lives and the renderer does.
    CMapRenderer(const Setup& setup, QObject* receiver, Reports reports);
    ~CMapRenderer();
    CMapRenderer(const CMapRenderer&) = delete;
    CMapRenderer& operator=(const CMapRenderer&) = delete;

    // The map draws this view next; views told before it is drawn are
    // passed over.
    void Show(const View& view);

    // The program's end has begun: renderers destroyed from now on leave
    // the models of offline data that finished loading to the process's
    // end (reachable, never freed), so that their threads end at once.
    static void LeaveLoadedDataAtEnd();
    // How many models were left so.
    static int ModelsLeftAtEnd();

    // User-interface thread: waits until the map threads of the renderers
    // destroyed, and the parses Marble runs in the global thread pool, have
    // ended, for the library's end (Marble must not run on while the
    // application and its libraries go), at most the time given; false when
    // one has not.
    static bool WaitForEnds(int milliseconds);

private:
    class Side;
    struct Outbox;

    QThread* m_thread = nullptr; // deletes itself once finished
    Side* m_side = nullptr;      // lives and dies on m_thread
    std::shared_ptr<Outbox> m_outbox;
};
