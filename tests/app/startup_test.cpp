#include "command_line.h"
#include "instrument_fixture.h"

#include "window/controls.h"

#include <QMenu>
#include <QTest>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using StartUp = InstrumentTest;

TEST_F(StartUp, LeavesTheStateAsEveryLaunchBeginsAndSilencesNoteZero) {
  EXPECT_EQ(state().MyInstrument, 1);
  EXPECT_EQ(state().MyPitch, 0);
  EXPECT_EQ(state().MyVelocity, 64);
  EXPECT_EQ(state().LastPitch, 0);
  // The popup's and the application's open events stop note 0; the player's and the window's
  // open events hand it the first instrument.
  EXPECT_THAT(takeCalls(), ElementsAre(PlayerCall::off(0), PlayerCall::instrument(1), PlayerCall::instrument(1),
                                       PlayerCall::off(0)));
  EXPECT_TRUE(litPads().empty());
}

TEST_F(StartUp, GivesTheApplicationItsVersion) {
  EXPECT_EQ(QCoreApplication::applicationVersion(), "3.0.0");
  EXPECT_EQ(app().version.StageCode, 3);
  EXPECT_EQ(app().version.ShortVersion, "3");
  EXPECT_EQ(app().version.LongVersion, "3");
}

TEST_F(StartUp, MakesEachImplicitInstanceOnce) {
  EXPECT_EQ(&app().mainWindow(), &app().mainWindow());
  EXPECT_EQ(&app().menuBar1(), &app().menuBar1());
  EXPECT_EQ(window().menuBar(), &app().menuBar1());
  EXPECT_EQ(content().findChildren<Oval*>().size(), 37);
  EXPECT_EQ(&app().instrument(), &app().instrument());
  EXPECT_EQ(&app().notePlayer(), &app().notePlayer());
}

TEST_F(StartUp, BuildsTheMenuBarWithFileAndEditHidden) {
  struct Expected {
    const char* name;
    const char* text;
    bool visible;
  };
  const Expected menus[] = {{"UntitledMenu1", "", true},
                            {"FileMenu", "ファイル(&F)", false},
                            {"EditMenu", "編集(&E)", false},
                            {"UntitledMenu2", "", true}};
  const QList<QAction*> topLevel = app().menuBar1().actions();
  ASSERT_EQ(topLevel.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(menus[i].name);
    EXPECT_EQ(topLevel[i]->menu()->objectName(), menus[i].name);
    EXPECT_EQ(topLevel[i]->text(), QString::fromUtf8(menus[i].text));
    EXPECT_EQ(topLevel[i]->isVisible(), menus[i].visible);
  }
  auto& quit = control<QuitMenuItem>(app().menuBar1(), "FileQuit");
  EXPECT_EQ(quit.text(), QString::fromUtf8("終了(&X)"));
  EXPECT_EQ(quit.shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_TRUE(control<MenuItem>(app().menuBar1(), "UntitledMenu0").isSeparator());
  EXPECT_EQ(control<MenuItem>(app().menuBar1(), "EditCopy").shortcut(), QKeySequence("Ctrl+C"));
  control<AppleMenuItem>(app().menuBar1(), "UntitledMenu3");
  EXPECT_THROW(control<QuitMenuItem>(app().menuBar1(), "EditCopy"), Failure);
}

TEST_F(StartUp, QuitShortcutEndsTheEventLoopThoughItsMenuIsHidden) {
  EXPECT_EQ(quitWithTheShortcut(), 0);
}

TEST_F(StartUp, AHandlerFailureKeepsStepsDoneReportsOnceAndPlayingGoesOn) {
  clickAt("Oval7", {36, 36});  // lights Oval7, LastPitch 71
  delete &control<Oval>(content(), "Oval8");
  takeCalls();

  click("Oval3");
  // The instrument was set and seven centre pads restored before Oval8 was found missing.
  EXPECT_THAT(takeCalls(), ElementsAre(PlayerCall::instrument(1)));
  EXPECT_EQ(colourOf("Oval7"), QColor(0, 0, 128));
  EXPECT_EQ(state().LastPitch, 71);
  ASSERT_EQ(app().reports().size(), 1u);
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("Oval3_MouseDown"));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("Oval8"));

  click("Rectangle1");
  EXPECT_THAT(takeCalls(), ElementsAre(PlayerCall::instrument(1), PlayerCall::off(71), PlayerCall::on(60, 64)));
  EXPECT_EQ(app().reports().size(), 1u);
}

TEST_F(StartUp, AMissingPlayerFailsEachHandlerThatNeedsIt) {
  delete &control<QObject>(content(), "NotePlayer1");
  click("Oval1");
  typeText("x");
  click("Rectangle1");
  EXPECT_EQ(app().reports().size(), 3u);
  EXPECT_THAT(app().reports()[1].toStdString(), HasSubstr("Event_KeyDown"));
  EXPECT_THAT(app().reports()[1].toStdString(), HasSubstr("NotePlayer1 is missing"));
  // The keyboard restores the centre group before it needs the player; nothing was lit anyway.
  EXPECT_TRUE(litPads().empty());
}

TEST(StartUpFailure, IsReportedAndEndsWithANonZeroStatus) {
  CommandLine commandLine;
  Platform broken{.makeNotePlayer = []() -> std::unique_ptr<NotePlayer> { throw Failure("no note player"); },
                  .random = std::make_unique<ScriptedRandomSource>(),
                  .dialogs = Dialogs::Hide};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Main(commandLine.argc, commandLine.argv, std::move(broken)), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("start-up failed: no note player"));
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// The sound starts once the window's first frame is on the screen, and a synthesiser takes a while
// to make. What a player plays before then is kept and heard the moment it starts, in order: the
// player hears exactly what the same playing after the start gives.
class EarlyPlaying : public LiveInstrument {
protected:
  // The calls the note player received for a click on the C4 key and a typed x, played before the
  // sound started (early) or after.
  std::vector<PlayerCall> heardWhenPlayed(bool early) {
    RecordingPlayer* player = nullptr;
    auto makePlayer = [&player] {
      auto made = std::make_unique<RecordingPlayer>();
      player = made.get();
      return made;
    };
    if (early) {
      begin(makePlayer);
      EXPECT_FALSE(app().soundStarted());
    } else {
      start(makePlayer);
    }
    click("Rectangle1");
    typeText("x");
    EXPECT_TRUE(QTest::qWaitFor([this] { return app().soundStarted(); }));
    std::vector<PlayerCall> calls = player != nullptr ? player->calls : std::vector<PlayerCall>{};
    close();
    return calls;
  }
};

TEST_F(EarlyPlaying, NotesPlayedBeforeTheSoundStartsAreHeardOnceItHas) {
  const std::vector<PlayerCall> early = heardWhenPlayed(true);
  EXPECT_THAT(early, ::testing::Contains(PlayerCall::on(60, 64)));
  EXPECT_EQ(early, heardWhenPlayed(false));
}

// The note player fails the first call handed over when the sound starts: that one is told, and
// the calls after it, the click among them, still reach the player.
TEST_F(EarlyPlaying, AKeptCallThePlayerFailsIsToldAndTheOthersStillGo) {
  RecordingPlayer* player = nullptr;
  bool failed = false;
  begin([&player, &failed] {
    auto made = std::make_unique<RecordingPlayer>();
    player = made.get();
    made->onCall = [&failed](const PlayerCall&) {
      if (!std::exchange(failed, true)) {
        throw Failure("the note player did not answer");
      }
    };
    return made;
  });
  click("Rectangle1");
  ASSERT_TRUE(QTest::qWaitFor([this] { return app().soundStarted(); }));
  ASSERT_EQ(app().reports().size(), 1U);
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("NotePlayer1_Start"));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("the note player did not answer"));
  EXPECT_THAT(player->calls, ::testing::Contains(PlayerCall::on(60, 64)));
}
