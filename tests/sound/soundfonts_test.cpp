// Finding the installed SoundFonts, naming them, and telling a usable SoundFont from a file that
// is not one, in a fixture folder of small files made here.
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/soundfonts.h"
#include "sound/tiny_soundfont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <ostream>

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SoundFontFile, outside the unnamed one below. It makes a failed match readable as path, name
// and size.
void PrintTo(const SoundFontFile& file, std::ostream* out) {
  *out << "{" << file.path.toStdString() << ", \"" << file.name.toStdString() << "\", " << file.bytes << "}";
}

namespace {

// The General MIDI SoundFont the package depends on, by its own file name rather than the
// system's default link, which another package may point elsewhere.
const QString kFluidR3 = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// A temporary folder, and the files a test writes into it.
class SoundFontFolder : public ::testing::Test {
public:
  QString path(const QString& name) const { return folder_.filePath(name); }

  // Makes the parent folders first, so a name such as "b/main.sf2" works in an empty fixture. A
  // failed open is reported but does not stop the test. The file is closed on return, so its bytes
  // are written out before the caller passes the path on.
  QString write(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(path(name)).path());
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path(name);
  }

  // The target need not exist: a link that leads nowhere is made the same way. The call fails if
  // something already bears the name, so each link needs a fresh one.
  QString link(const QString& name, const QString& target) const {
    QDir().mkpath(QFileInfo(path(name)).path());
    EXPECT_TRUE(QFile::link(target, path(name)));
    return path(name);
  }

private:
  // Removes the folder and its contents along with the fixture. GoogleTest builds a new fixture
  // for each test, so tests can reuse names such as "missing.sf2" without seeing one another's
  // files.
  QTemporaryDir folder_;
};

using SoundFontDiscovery = SoundFontFolder;

TEST_F(SoundFontDiscovery, ListsEachSoundFontOnceWithTheDefaultFirstAndTheRestByName) {
  const QString main = write("b/main.sf2", tinySoundFont("Main Font", {1}));
  const QString zeta = write("a/zeta.sf2", tinySoundFont("Zeta", {1, 2}));
  // The empty title leaves out the INAM chunk, which is why the expected name is the file's own.
  // The capitals in the ending must not keep it off the list.
  const QString alpha = write("a/Alpha.SF3", tinySoundFont("", {1}));
  const QString gm = write("c/gm.dls", tinySoundFont("Downloadable", {1}));
  write("a/notes.txt", "not a SoundFont, and not named like one");
  link("a/default-link.sf2", main);  // the default again, by another name
  link("a/gone.sf2", path("nowhere.sf2"));

  const auto found = findSoundFonts(
      {.files = {main, path("missing.sf2")}, .folders = {path("a"), path("no-such-folder"), path("c")}});

  // ElementsAre fixes both length and order, so the text file, the missing file and both links
  // must be absent. The order is not one sort over all the names: "Downloadable" follows "Zeta",
  // as folder c follows folder a.
  EXPECT_THAT(found, ElementsAre(SoundFontFile{main, "Main Font", QFileInfo(main).size()},
                                 SoundFontFile{alpha, "Alpha.SF3", QFileInfo(alpha).size()},
                                 SoundFontFile{zeta, "Zeta", QFileInfo(zeta).size()},
                                 SoundFontFile{gm, "Downloadable", QFileInfo(gm).size()}));
}

TEST(InstalledSoundFonts, StartWithTheDefaultAndLookInThePlayersOwnFolder) {
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", "/tmp/zumori-data-home");
  environment.set("XDG_DATA_DIRS", "/usr/share");
  const SoundFontPlaces places = installedSoundFontPlaces();
  ASSERT_FALSE(places.files.isEmpty());
  EXPECT_EQ(places.files.front(), defaultSoundFont());
  EXPECT_THAT(places.folders.toVector(),
              ElementsAre("/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts",
                          "/tmp/zumori-data-home/soundfonts"));
}

// The system's data folders are the desktop's: a sandbox, another prefix or a test names its own.
TEST(InstalledSoundFonts, LookBelowEachOfTheSystemsDataFoldersInTheirOrder) {
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", "/tmp/zumori-data-home");
  environment.set("XDG_DATA_DIRS", "/opt/a/share:/opt/b/share");
  // Each data folder contributes its three subfolders before the next begins, and the user's
  // folder comes last with just "soundfonts" below it.
  EXPECT_THAT(installedSoundFontPlaces().folders.toVector(),
              ElementsAre("/opt/a/share/sounds/sf2", "/opt/a/share/sounds/sf3", "/opt/a/share/soundfonts",
                          "/opt/b/share/sounds/sf2", "/opt/b/share/sounds/sf3", "/opt/b/share/soundfonts",
                          "/tmp/zumori-data-home/soundfonts"));
}

TEST(InstalledSoundFonts, ListTheGeneralMidiSoundFontOnceThoughSeveralLinksLeadToIt) {
  const auto found = findSoundFonts(installedSoundFontPlaces());
  // Canonical paths resolve links, so this counts the entries that end at the one real file. It
  // needs the SoundFont installed at that path, and the path itself not to be a link.
  const auto fluidR3 = std::count_if(found.begin(), found.end(), [](const SoundFontFile& file) {
    return QFileInfo(file.path).canonicalFilePath() == kFluidR3;
  });
  EXPECT_EQ(fluidR3, 1);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(QFileInfo(found.front().path).canonicalFilePath(),
            QFileInfo(defaultSoundFont()).canonicalFilePath());
}

TEST(SoundFontNames, AreTheNamesTheSoundFontsGiveThemselves) {
  EXPECT_EQ(soundFontName(kFluidR3), "Fluid R3 GM");
}

using SoundFontName = SoundFontFolder;

TEST_F(SoundFontName, FallsBackToTheFileName) {
  EXPECT_EQ(soundFontName(write("Named.sf2", tinySoundFont("  Spaced \t Out  ", {1}))), "Spaced Out");
  EXPECT_EQ(soundFontName(write("Unnamed.sf2", tinySoundFont("", {1}))), "Unnamed.sf2");
  EXPECT_EQ(soundFontName(write("text.sf2", "hello")), "text.sf2");
  // Thirty bytes hold the RIFF header (12), the INFO list header (12), and "ifil" with half its
  // size field, so the title is never reached.
  EXPECT_EQ(soundFontName(write("cut.sf2", tinySoundFont("Cut", {1}).left(30))), "cut.sf2");
  EXPECT_EQ(soundFontName(path("missing.sf2")), "missing.sf2");
}

// A file in the fixture folder and what the check makes of it.
struct CheckCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  // Runs inside the test, since the table is built before the fixture and its temporary folder
  // exist.
  std::function<QString(SoundFontFolder&)> make;
  const char* problem;  // a part of the message; empty when usable
};

void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.name; }

// The size counts the four-byte form type and the body, not the eight bytes before them: "WAVE"
// with "fmt " gives 8. The form has to be exactly four characters for that to hold.
QByteArray riff(const char* form, const QByteArray& body) {
  char size[sizeof(quint32)];
  qToLittleEndian(static_cast<quint32>(body.size() + 4), size);
  return QByteArray("RIFF") + QByteArray(size, sizeof size) + form + body;
}

class Checking : public SoundFontFolder, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checking, SaysWhatIsWrongOrNothing) {
  SoundFontFolder& folder = *this;
  const QString file = GetParam().make(folder);
  const SoundFontCheck check = checkSoundFont(file);
  const std::string problem = GetParam().problem;
  if (problem.empty()) {
    EXPECT_THAT(check.problem.toStdString(), IsEmpty());
    EXPECT_THAT(soundFontFileProblem(file).toStdString(), IsEmpty());
  } else {
    EXPECT_THAT(check.problem.toStdString(), HasSubstr(problem));
    EXPECT_THAT(check.problem.toStdString(), HasSubstr(file.toStdString()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Checking,
    ::testing::Values(
        CheckCase{"SoundFont", [](SoundFontFolder& f) { return f.write("good.sf2", tinySoundFont("Good", {1})); }, ""},
        CheckCase{"TextFile", [](SoundFontFolder& f) { return f.write("text.sf2", "La la la\n"); },
                  "is not a SoundFont"},
        CheckCase{"EmptyFile", [](SoundFontFolder& f) { return f.write("empty.sf2", {}); }, "is not a SoundFont"},
        CheckCase{"OtherRiffForm", [](SoundFontFolder& f) { return f.write("sound.wav", riff("WAVE", "fmt ")); },
                  "is not a SoundFont"},
        CheckCase{"CutShort",
                  [](SoundFontFolder& f) {
                    // The RIFF header survives the cut and still states the full size, so the file
                    // is recognised as a SoundFont but holds fewer bytes than it claims.
                    const QByteArray whole = tinySoundFont("Whole", {1});
                    return f.write("cut.sf2", whole.left(whole.size() / 2));
                  },
                  "is cut short"},
        CheckCase{"DamagedInside",
                  [](SoundFontFolder& f) { return f.write("damaged.sf2", riff("sfbk", QByteArray(64, 'x'))); },
                  "FluidSynth could not load"},
        CheckCase{"DlsWithoutInstruments",
                  [](SoundFontFolder& f) { return f.write("empty.dls", riff("DLS ", {})); },
                  "FluidSynth could not load"},
        CheckCase{"Missing", [](SoundFontFolder& f) { return f.path("missing.sf2"); }, "does not exist"},
        CheckCase{"Folder",
                  [](SoundFontFolder& f) {
                    QDir().mkpath(f.path("folder.sf2"));
                    return f.path("folder.sf2");
                  },
                  "is a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

using SoundFontPrograms = SoundFontFolder;

TEST_F(SoundFontPrograms, AreTheGeneralMidiProgramsOfBankZero) {
  const SoundFontCheck check = checkSoundFont(write("some.sf2", tinySoundFont("Some", {1, 41, 128})));
  ASSERT_TRUE(check.problem.isEmpty()) << check.problem.toStdString();
  // Programs count from 1 and the bits from 0, so 1, 41 and 128 become 0, 40 and 127. The count of
  // three rules out any other bit.
  EXPECT_EQ(check.generalMidiPrograms.count(), 3u);
  EXPECT_TRUE(check.generalMidiPrograms[0]);
  EXPECT_TRUE(check.generalMidiPrograms[40]);
  EXPECT_TRUE(check.generalMidiPrograms[127]);
}

TEST(SoundFontCheck, FindsEveryProgramInTheGeneralMidiSoundFont) {
  const SoundFontCheck check = checkSoundFont(kFluidR3);
  EXPECT_TRUE(check.problem.isEmpty()) << check.problem.toStdString();
  EXPECT_TRUE(check.generalMidiPrograms.all());
}

}  // namespace
