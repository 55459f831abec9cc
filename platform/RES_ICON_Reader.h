#ifndef RES_ICON_READER_H
#define RES_ICON_READER_H

#include <QPixmap>

// The phone's system icons, by file name ("fm_unknown_thb.gif").
//
// The names the system itself uses come with Velkor's own artwork; any other
// name is looked up in the phone's icon folder ICON_DIR (under EZX_ROOT on a
// simulated phone). getIcon() never returns a null pixmap while a
// QGuiApplication exists: an unknown or unreadable name, or one that is not a
// plain file name, gives a neutral placeholder. Icon files are read and
// cached by the rules of IconFile (at list size, within its pixel budget, in
// the current FileBatch, opened with EzxPath::open()). Readers are cheap to
// make; decoded icons are shared by the whole process until the GUI
// application goes. GUI thread only.
class RES_ICON_Reader
{
public:
    static constexpr const char* ICON_DIR = "/usr/SYSqtapp/icons";

    RES_ICON_Reader();
    ~RES_ICON_Reader();

    // The flag is accepted for compatibility with the phone's reader and has
    // no effect.
    QPixmap getIcon(const char* name, bool flag = true);
};

#endif
