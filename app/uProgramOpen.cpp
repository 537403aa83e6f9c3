// Opening picture files and project files as editor pages.
#include "app/uProgram.h"

#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uPageCost.h"
#include "app/uProjectReader.h"
#include "base/uMiscUtils.h"
#include "base/uStatusWnd.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uNameInput.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Memory.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kProgressIntervalMs = 100;

// A box about a file being opened. The loading window goes first (it stays
// on top and would cover the box). The box stands over the editor when the
// editor is up, or was up until the opening hid it, or now shows pages
// this opening added (a project's that did open), brought forward for it;
// otherwise it belongs to no window and the editor stays where it is.
int fileBox(const QString& text, bool pagesAdded = false, const QString& caption = QStringLiteral("Error"),
            unsigned icon = MB_ICONERROR) {
  if (_pProgram && _pStatusForm && _pStatusForm->isVisible()) _pProgram->hideProgress();
  QWidget* owner = nullptr;
  if (_pMainEditor && !_pMainEditor->vectEditForms.empty() &&
      (pagesAdded || _pMainEditor->isVisible() || _pMainEditor->bHiddenForOpening)) {
    bringEditorToFront();
    owner = _pMainEditor;
  }
  return MessageBox(owner, text, caption, MB_OK | icon | MB_TOPMOST);
}

void errorBox(const QString& text, bool pagesAdded = false) { fileBox(text, pagesAdded); }

QString noScreenshotsText(const QString& path) {
  return QStringLiteral("Error parsing : %1.\nThis file doesn`t contain Screenshots.").arg(path);
}

// A capture name from a file, as the rename box would have left it: held
// to the length a page keeps (the longest the program writes), control
// characters and those a file name cannot hold made "_".
QString nameFromFile(const QString& name) { return cleanCaptureName(boundedCaptureName(name)); }

// The names in quotes, the first ten of them.
QString listOfNames(const QStringList& names) {
  constexpr qsizetype kShown = 10;
  QStringList quoted;
  for (qsizetype i = 0; i < std::min(names.size(), kShown); ++i)
    quoted << QLatin1Char('"') + names[i] + QLatin1Char('"');
  QString list = quoted.join(QStringLiteral(", "));
  if (names.size() > kShown) list += QStringLiteral(" and %1 more").arg(names.size() - kShown);
  return list;
}

// What the named thing is when it is not a regular file ("a folder"),
// looked at without opening it; empty for a regular file.
QString notARegularFile(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("a named pipe");
  if (S_ISSOCK(st.st_mode)) return QStringLiteral("a socket");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("a device");
  return QStringLiteral("not a regular file");
}

} // namespace

bool TProgram::openFile(const QString& path, bool quiet) {
  ++nOpening;
  const auto done = qScopeGuard([this] { --nOpening; });
  // A file that is not there is told as such, not as one the picture
  // decoders refuse.
  if (!QFileInfo::exists(path)) {
    errorBox(QStringLiteral("The file %1 was not found.").arg(nameForBox(path)));
    return false;
  }
  // A named pipe would hold the program until some other program wrote to
  // it, a device may never end: only a regular file is read.
  if (const QString kind = notARegularFile(path); !kind.isEmpty()) {
    errorBox(QStringLiteral("The file %1 cannot be opened: it is %2, not a file of pictures or pages.").arg(path, kind));
    return false;
  }
  // A compound file is opened only as a project.
  if (StgIsStorageFile(path) == S_OK) return openProject(path, quiet);
  // One the storage reader refuses is a damaged project, not a picture.
  if (TProjectReader::hasCompoundSignature(path)) {
    errorBox(QStringLiteral("The project %1 could not be read: the file is damaged.").arg(path));
    return false;
  }
  return openPicture(path, quiet);
}

bool TProgram::isNativePNG(const TPngImage& png) { return ::isNativePNG(png); }

std::unique_ptr<TPngImage> TProgram::loadNativePNG(const QString& path) {
  std::unique_ptr<TPngImage> png = loadPNG(path);
  if (!png || !isNativePNG(*png)) return nullptr;
  return png;
}

std::unique_ptr<TPngImage> TProgram::loadPNG(const QString& path) {
  QFile file;
  if (!openRegularFile(file, path)) return nullptr;
  auto png = std::make_unique<TPngImage>();
  png->LoadFromStream(file);
  return png;
}

bool TProgram::openPicture(const QString& path, bool quiet) {
  if (!quiet) {
    showProgress(QStringLiteral("Please wait: loading picture..."), 3);
    stepProgress(1);
  }
  TEditForm* page = nullptr;
  try {
    page = pageOfPicture(path, true);
  } catch (const Exception& e) {
    // A picture the PNG decoder refuses is told, as other decoders' are,
    // and the program goes on with what it holds; one whose decode stopped
    // because the program ends is not.
    if (!quiet) hideProgress();
    if (!Application->Terminated()) errorBox(QStringLiteral("Error loading PNG image %1:\n%2").arg(path, e.Message));
    return false;
  } catch (...) {
    if (!quiet) hideProgress();
    throw;
  }
  if (!quiet) {
    stepProgress(2);
    hideProgress();
  }
  return page != nullptr;
}

TEditForm* TProgram::pageOfPicture(const QString& path, bool add) {
  const QFileInfo info(path);
  const QString extension = QLatin1Char('.') + info.suffix().toUpper();
  const QString name = nameFromFile(info.completeBaseName());
  const QString what = QStringLiteral("The file %1").arg(path);
  std::unique_ptr<TBitmap> bitmap;
  if (extension == QLatin1String(".PNG")) {
    // What the page would cost, and whether the file is one of the
    // program's own, is read from its chunks before any of it is decoded
    // (their headers read one by one: the picture's data is passed by).
    QFile file;
    TPageCost cost;
    if (openRegularFile(file, path, true)) {
      cost = surveyPngCost(file);
      if (const TPageRefusal refusal = refusalOf(cost); refusal != prNone) {
        errorBox(refusalText(what, cost, refusal));
        return nullptr;
      }
    }
    // A PNG someone else made, the common road, is decoded once, as every
    // other picture is; one marked as the program's own is decoded with its
    // chunks, and is a plain picture after all where the decoder did not
    // keep the texts that mark it.
    if (cost.bNative) {
      const std::unique_ptr<TPngImage> png = loadPNG(path);
      if (!png) return nullptr;
      if (isNativePNG(*png)) return captureToEditor(name, png.get(), nullptr, QString(), QString(), !add);
      bitmap = bitmapOfPicture(*png);
    }
  }
  if (!bitmap) {
    uint32_t transparent = 0;
    bitmap = loadImageFile(path, transparent);
  }
  if (!bitmap) return nullptr;
  const TPageCost cost = costOfPicture(bitmap->Width(), bitmap->Height());
  if (const TPageRefusal refusal = refusalOf(cost); refusal != prNone) {
    bitmap.reset();
    errorBox(refusalText(what, cost, refusal));
    return nullptr;
  }
  return captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), !add);
}

namespace {

// What opening a project will do with each of its pages, decided before any
// page is built.
struct TProjectPlan {
  enum TFate {
    pfUnreadable, // its stream cannot be read
    pfOpen,       // opened
    pfRefused,    // more than a page may cost, by itself
    pfLeftOut     // more than is left once the pages before it are open
  };
  struct TPage {
    TFate fate = pfUnreadable;
    TPageCost cost;
  };
  std::vector<TPage> vPages;
  // The boxes' texts about the pages refused, each for itself.
  QStringList vRefused;
  // What the pages not refused would take together (what they keep, and
  // what the largest of them takes to open besides), and what the machine
  // could give them when the open began.
  int64_t nWanted = 0;
  int64_t nBudget = 0;
};

TProjectPlan planProject(TProjectReader& project, const QString& path, const std::function<QString(size_t)>& nameOf) {
  const std::vector<STATSTG>& pageStreams = project.pageStreams();
  TProjectPlan plan;
  plan.vPages.resize(pageStreams.size());
  // What each page costs, read from its chunks before any of it is decoded.
  for (size_t ordinal = 0; ordinal < pageStreams.size(); ++ordinal) {
    QByteArray bytes;
    if (!project.readPage(pageStreams[ordinal], bytes)) continue;
    QBuffer probe(&bytes);
    probe.open(QIODevice::ReadOnly);
    plan.vPages[ordinal].cost = surveyPngCost(probe);
    plan.vPages[ordinal].fate = TProjectPlan::pfOpen;
  }
  // A page that no page may cost is refused for itself; the others open in
  // order while the pages before them keep what they keep and the next one
  // what it takes to open, within what the machine gives now.
  plan.nBudget = pageMemoryBudget();
  int64_t held = 0, wanted = 0, largestOpening = 0;
  for (size_t ordinal = 0; ordinal < pageStreams.size(); ++ordinal) {
    TProjectPlan::TPage& page = plan.vPages[ordinal];
    if (page.fate != TProjectPlan::pfOpen) continue;
    if (const TPageRefusal refusal = refusalOf(page.cost); refusal != prNone) {
      page.fate = TProjectPlan::pfRefused;
      plan.vRefused << refusalText(QStringLiteral("The page \"%1\" of the project %2").arg(nameOf(ordinal), path),
                                   page.cost, refusal);
      continue;
    }
    const int64_t opening = page.cost.bytes(), kept = page.cost.keptBytes();
    wanted += kept;
    largestOpening = std::max(largestOpening, opening - kept);
    if (opening > plan.nBudget - held) {
      page.fate = TProjectPlan::pfLeftOut;
      continue;
    }
    held += kept;
  }
  plan.nWanted = wanted + largestOpening;
  return plan;
}

// The box's text about the pages the plan refused and those left out (by
// the plan, or later for want of memory), named in page order; `given` is
// what the project could be given in the end. Empty for none.
QString refusedText(const TProjectPlan& plan, const QString& path, std::vector<size_t> leftOut, int64_t given,
                    const std::function<QString(size_t)>& nameOf) {
  constexpr qsizetype kShown = 3;
  QStringList told = plan.vRefused.mid(0, kShown);
  if (plan.vRefused.size() > kShown)
    told << QStringLiteral("%1 more pages were not opened.").arg(plan.vRefused.size() - kShown);
  if (!leftOut.empty()) {
    std::sort(leftOut.begin(), leftOut.end());
    QStringList names;
    for (const size_t ordinal : leftOut)
      names << nameOf(ordinal);
    told << QStringLiteral("The project %1 would take %2 MB of memory, more than this computer can give it now (%3 "
                           "MB): these pages were not opened: %4.")
                .arg(path, megabytesText(plan.nWanted), megabytesText(given), listOfNames(names));
  }
  return told.join(QLatin1Char('\n'));
}

// The box's text about what the project's pages left out of their files,
// each cause once, naming the pages it left something out of. Empty for
// nothing.
QString leftOnLoadText(const QString& path,
                       const std::vector<std::pair<const TEditForm::TLeftOnLoad*, QString>>& pages) {
  const auto namesOf = [&pages](int TEditForm::TLeftOnLoad::*count) {
    QStringList names;
    for (const auto& [left, name] : pages)
      if (left->*count > 0) names << name;
    return names;
  };
  QStringList told;
  // Put in with the figures at once: a path may hold "%2".
  if (const QStringList names = namesOf(&TEditForm::TLeftOnLoad::nUnreadable); !names.isEmpty())
    told << QStringLiteral("Some annotations in the project %1 could not be read; these pages open without them: %2.")
                .arg(path, listOfNames(names));
  if (const QStringList names = namesOf(&TEditForm::TLeftOnLoad::nTooLarge); !names.isEmpty())
    told << QStringLiteral("Some annotations in the project %1 are too large: they reach far beyond their pictures. "
                           "These pages open without them: %2.")
                .arg(path, listOfNames(names));
  if (const QStringList names = namesOf(&TEditForm::TLeftOnLoad::nOverCount); !names.isEmpty())
    told << QStringLiteral("Pages of the project %1 hold more annotations than a page takes (%2); these pages open "
                           "with the first %2: %3.")
                .arg(path, QString::number(kMaxPageAnnotations), listOfNames(names));
  if (const QStringList names = namesOf(&TEditForm::TLeftOnLoad::nOverDrawings); !names.isEmpty())
    told << QStringLiteral("The freehand drawings in pages of the project %1 take more memory than a page gives its "
                           "drawings; these pages open without some of them: %2.")
                .arg(path, listOfNames(names));
  if (const QStringList names = namesOf(&TEditForm::TLeftOnLoad::nOverPictures); !names.isEmpty())
    told << QStringLiteral("The pictures in pages of the project %1 are larger than a page takes (%2 pixels in all, at "
                           "most %3 a side); these pages open without some of them: %4.")
                .arg(path, QString::number(kMaxPagePicturePixels), QString::number(kMaxPictureSide),
                     listOfNames(names));
  return told.join(QLatin1Char('\n'));
}

} // namespace

bool TProgram::openProject(const QString& path, bool quiet) {
  TProjectReader project;
  switch (project.open(path)) {
  case TProjectReader::orCannotOpen:
    errorBox(QStringLiteral("Cannot open file: %1 for reading.").arg(path));
    return false;
  case TProjectReader::orCannotEnumerate:
    errorBox(noScreenshotsText(path));
    return false;
  case TProjectReader::orOpened:
    break;
  }
  const std::vector<STATSTG>& pageStreams = project.pageStreams();

  if (!quiet) showProgress(QStringLiteral("Please wait: loading project..."), project.elementCount());
  // The names first: a page that cannot be opened is reported by its name.
  QStringList names;
  for (const STATSTG& stream : project.nameStreams()) {
    if (!quiet) stepProgress(1);
    project.readNames(stream, names);
  }
  // The progress window advances by every element, but draws (and lets the
  // program's windows draw) at most ten times a second: a project of
  // thousands of small pages would otherwise spend much of its opening
  // there, more so on a busy X server, where each round of messages costs.
  int unshownSteps = 0;
  QElapsedTimer sinceShown;
  sinceShown.start();
  const auto step = [&](bool last) {
    if (quiet) return;
    ++unshownSteps;
    if (!last && sinceShown.elapsed() < kProgressIntervalMs) return;
    stepProgress(std::exchange(unshownSteps, 0));
    sinceShown.restart();
  };

  // How a page is called in a message: its capture name, or its stream's.
  const auto nameOf = [&](size_t ordinal) {
    const QString name =
        ordinal < static_cast<size_t>(names.size()) ? names[static_cast<qsizetype>(ordinal)] : QString();
    return nameFromFile(name.isEmpty() ? pageStreams[ordinal].pwcsName : name);
  };

  // What the whole project will hold is counted before any of its pages is
  // built: the pages built so far keep their pictures while the next one
  // opens, so a page is opened only while what the pages before it keep
  // and what it takes to open fit what the machine can give now; the rest
  // is left out and named once.
  const TProjectPlan plan = planProject(project, path, nameOf);

  // The pages' list pictures wait until the editor can show: it comes up
  // without waiting for a thousand of them.
  std::optional<TMainEditor::TThumbnailHold> thumbnailsLater;
  thumbnailsLater.emplace(_pMainEditor);

  // Each page remembers the position of its own stream among the page
  // streams: the names pair with streams, so a stream that did not load
  // never moves a name onto another page.
  std::vector<std::pair<TEditForm*, size_t>> made;
  QStringList skipped;
  size_t notOpened = 0, notMade = 0;
  int loaded = 0;
  TPageFailure failure;
  // The pages left out for what they would take, and what the project could
  // be given: the plan's, less where it turns out less was left.
  std::vector<size_t> leftOut;
  for (size_t ordinal = 0; ordinal < plan.vPages.size(); ++ordinal)
    if (plan.vPages[ordinal].fate == TProjectPlan::pfLeftOut) leftOut.push_back(ordinal);
  int64_t given = plan.nBudget, held = 0;
  for (size_t ordinal = 0; ordinal < pageStreams.size(); ++ordinal) {
    step(ordinal + 1 == pageStreams.size());
    // Told to end meanwhile (the progress window lets other instances'
    // messages in): nothing more is opened.
    if (Application->Terminated()) break;
    const TProjectPlan::TPage& planned = plan.vPages[ordinal];
    if (planned.fate == TProjectPlan::pfUnreadable) {
      skipped << nameOf(ordinal);
      continue;
    }
    if (planned.fate != TProjectPlan::pfOpen) continue;
    // A page that could not be made says why once, for all: what stopped
    // it would stop every page after it.
    if (!failure.strText.isEmpty()) {
      ++notMade;
      continue;
    }
    // Every page takes memory: once it runs low, the rest stays unopened,
    // said once.
    if (isMemoryLow()) {
      notOpened = pageStreams.size() - ordinal;
      break;
    }
    // The plan counts what the pages keep, not what the program maps
    // besides meanwhile (the threads that draw the list's pictures, say):
    // held to limits of its own, a page whose bitmaps cannot be made beside
    // those of the pages before it now is left out as the plan leaves pages
    // out.
    if (const std::optional<uint64_t> left = ol::win32::processMemoryLeft();
        left && uint64_t(planned.cost.bytes()) > *left) {
      leftOut.push_back(ordinal);
      given = std::min(given, held + int64_t(*left)); // less than the page's cost: no overflow
      continue;
    }
    const STATSTG& stream = pageStreams[ordinal];
    QByteArray bytes;
    TPngImage png;
    bool read = project.readPage(stream, bytes);
    if (read) {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      try {
        png.LoadFromStream(buffer);
      } catch (const Exception&) {
        read = false;
      }
    }
    bytes = QByteArray();
    if (!read) {
      skipped << nameOf(ordinal);
      continue;
    }
    ++loaded;
    // The pages join the editor one after the other; only the last is
    // brought up (below), as it would be the current one in the end, and
    // the list is scrolled to it once: scrolling to each page in turn would
    // lay the whole list out again each time and, on the X server, ask where
    // the pointer is.
    TEditForm* page =
        captureToEditor(nameFromFile(stream.pwcsName), &png, nullptr, QString(), QString(), true,
                        QStringLiteral("the page \"%1\" of the project %2").arg(nameOf(ordinal), path), &failure);
    if (page && _pMainEditor) {
      _pMainEditor->addEditForm(page, nameFromFile(stream.pwcsName), true, false);
      made.emplace_back(page, ordinal);
      held += planned.cost.keptBytes();
    } else if (page) {
      delete page;
      skipped << nameOf(ordinal);
    } else if (!failure.strText.isEmpty()) {
      ++notMade;
    } else {
      skipped << nameOf(ordinal);
    }
  }
  // The page that comes up is shown with every bitmap it needs, or it is
  // taken out again, named with the pages left out, and the one before it
  // comes up instead: no page is shown without its picture.
  while (!made.empty() && _pMainEditor) {
    TEditForm* page = made.back().first;
    try {
      _pMainEditor->activateEditForm(page, false, false);
      _pMainEditor->setupToolbar();
      break;
    } catch (const EOutOfResources&) {
      leftOut.push_back(made.back().second);
      given = std::min(given, held + pageMemoryBudget());
      held -= plan.vPages[made.back().second].cost.keptBytes();
      made.pop_back();
      try {
        _pMainEditor->removeEditForm(page);
      } catch (const EOutOfResources&) {
        // The page went; the one that came up in its place could not be
        // shown either, and is tried next.
      }
    }
  }

  if (_pMainEditor) {
    for (const auto& [page, ordinal] : made) {
      if (ordinal >= static_cast<size_t>(names.size())) continue;
      const auto& pages = _pMainEditor->vectEditForms;
      const auto at = std::find(pages.begin(), pages.end(), page);
      if (at != pages.end())
        _pMainEditor->setCaptureName(static_cast<int>(at - pages.begin()),
                                     nameFromFile(names[static_cast<qsizetype>(ordinal)]));
    }
  }
  const size_t pageCount = pageStreams.size();
  // Named while the project's streams are at hand.
  const QString refused = refusedText(plan, path, leftOut, given, nameOf);
  std::vector<std::pair<const TEditForm::TLeftOnLoad*, QString>> leftOnLoad;
  for (const auto& [page, ordinal] : made)
    leftOnLoad.emplace_back(&page->leftOnLoad, nameOf(ordinal));
  const QString leftInFiles = leftOnLoadText(path, leftOnLoad);
  project.close();
  if (!quiet) hideProgress();
  thumbnailsLater.reset();

  if (pageCount == 0) {
    errorBox(noScreenshotsText(path));
  } else if (!skipped.isEmpty()) {
    errorBox((made.empty() ? QStringLiteral("Error loading PNG.\nNo page of %1 could be opened: %2.")
                           : QStringLiteral("Error loading PNG.\nThese pages of %1 could not be opened and were "
                                            "skipped: %2."))
                 .arg(path, listOfNames(skipped)),
             !made.empty());
  }
  // What the pages that opened left out of their files is said once.
  if (!leftInFiles.isEmpty()) errorBox(leftInFiles, !made.empty());
  // The pages left out for what they would take and the failure that ended
  // the open are said in one box.
  QStringList told;
  if (!refused.isEmpty()) told << refused;
  if (notMade > 0)
    told << QStringLiteral("%1\n%2 of the %3 pages of %4 were not opened.")
                .arg(failure.strText, QString::number(notMade), QString::number(pageCount), path);
  if (!told.isEmpty()) {
    if (refused.isEmpty())
      fileBox(told.join(QLatin1Char('\n')), !made.empty(), QStringLiteral("Warning"), MB_ICONWARNING);
    else
      errorBox(told.join(QLatin1Char('\n')), !made.empty());
  }
  // However the project came (the editor's Open, a start's argument, a file
  // manager, a hand-over), its Save writes over the file its pages came from.
  if (loaded > 0 && _pMainEditor) _pMainEditor->strProjectFileName = path;
  if (notOpened > 0)
    fileBox(QStringLiteral("System works at low memory.\n%1 of the %2 pages of %3 were not opened.")
                .arg(notOpened)
                .arg(pageCount)
                .arg(path),
            !made.empty(), QStringLiteral("Warning"), MB_ICONWARNING);
  return loaded > 0;
}
