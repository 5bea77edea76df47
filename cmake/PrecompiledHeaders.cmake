# Headers that most sources of a kind parse, precompiled once: parsing them
# is most of the work of compiling a window or a test (the tree of Qt's
# widget headers alone takes a second or two a file).

set(ZV_STD_PCH_HEADERS <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <string> <thread> <vector>)
set(ZV_QT_PCH_HEADERS <QApplication> <QDialog> <QFont> <QImage> <QLabel> <QPainter> <QPushButton> <QString>
  <QTimer> <QWidget>)

# zv_precompile_window_headers(<target>)
# The window layer's sources and the program's: Qt's widget headers and the
# layer's own, which nearly every window includes.
function(zv_precompile_window_headers target)
  target_precompile_headers(${target} PRIVATE ${ZV_STD_PCH_HEADERS} ${ZV_QT_PCH_HEADERS}
    ${CMAKE_SOURCE_DIR}/platform/mfc/Wnd.h ${CMAKE_SOURCE_DIR}/platform/mfc/DC.h
    ${CMAKE_SOURCE_DIR}/platform/mfc/Dialog.h ${CMAKE_SOURCE_DIR}/platform/mfc/OwnerDrawButton.h)
endfunction()
