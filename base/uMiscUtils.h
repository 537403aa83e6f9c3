// Small services many units call: sounds, folder picking and cleaning,
// style names, the font list, starting a program and waiting for it, global
// hot keys, version queries, text helpers and fixed option mappings. The
// host mode, settings file and product folder live with the settings store
// (uFormOptions).
#pragma once
#include "platform/vcl/Classes.h"
#include "platform/x11/WindowSystem.h"

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class TComboBox;

// Play the core's two sounds without waiting for them.
void playClickSound();
void playPhotoSound();

// The file's size in bytes; 0 when it cannot be opened.
qint64 getFileSize(const QString& path);
// folderId -1: the folder picker titled "Specify Output Folder"; any other
// id: that special folder without asking. The path goes to `path` (emptied
// first); false when none was obtained.
bool browseForFolder(QString& path, QWidget* owner, int folderId);
// Deletes, in the folder and its sub-folders, every regular file whose age
// in whole days (either way) exceeds `days`, and removes emptied
// sub-folders. Symbolic links, devices, pipes and sockets are left alone and
// never followed, so nothing outside the folder is touched.
void cleanupFolder(const QString& folder, int days);
// "debug.txt" in the per-user product folder.
QString getDebugLogPath();

// Starts the program `file` with the parameters (split by the Windows
// command-line rules; never through a shell) in `folder`, without terminal
// input, and waits for it without limit. The shell's instance value: 42 when
// the program started, else a shell error code (2 not found, 5 access
// denied, 11 not a program, 31 any other failure).
int shellExecuteAndWait(const QString& verb, const QString& file, const QString& parameters, const QString& folder);
// The same with the arguments given one by one, so that no text of them is
// ever split or unquoted.
int shellExecuteAndWait(const QString& verb, const QString& file, const QStringList& arguments, const QString& folder);
// The id of the first process (by ascending id) whose executable is named
// exactly "ordlune"; 0 when there is none.
int findStandaloneProcess();

// Shortcut 0 unregisters hot key `id` of the window and gives false;
// otherwise registers the shortcut (a VCL shortcut value) system-wide and
// tells whether that worked. It does not unregister first.
bool registerGlobalHotKey(HWND window, int id, int shortcut);

// As the running Windows version would be: 6 (any version 6).
int getWindowsVersion();
// Visual styles are always available.
bool isComCtlVersion6();
// The version and language of the core library (compiled in); for any other
// file both outputs stay unchanged. True when they were filled.
bool getFileVersionInfo(const QString& path, QString& version, QString& language);

QString stripQuotes(const QString& text);
// The text without the blanks and control characters at its ends.
QString trimControls(const QString& text);
// A name as a box shows it: one longer than a box's line (a name handed
// over by another start may run to thousands of characters) by its
// beginning and its end, which name the folder and the file, with "…"
// between, since a box cuts a line it cannot break at its edge.
QString nameForBox(const QString& name);
// Every "Vornikap", in any letter case, becomes "Ordelune".
QString applyProductName(const QString& text);
QString escapeXML(const QString& text);

// The named styles in the order of the settings file's sections, as the file
// on disk has them.
std::unique_ptr<TStringList> loadStyleNames();
// The sorted font families for Latin and for symbol text (a family in both
// appears twice) become the combo box's items.
void fillFontList(TComboBox* comboBox);

int numberPlacementFromIndex(int index);
int annotationPlacementFromIndex(int index);

void showOutOfResourcesError();

// The maker's web site, for the demo pages and the update information.
QString makerSite();
