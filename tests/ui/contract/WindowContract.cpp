// SPDX-License-Identifier: GPL-3.0-or-later
// The main and the history window of a desktop front end, through the driver its fixture gives:
// the layout tables on the screen, the help button, and the search, the run and the error box
// against the ports behind the window.
#include "tests/ui/contract/WindowContract.h"

#include <cstdlib>
#include <stdexcept>

#include "link/EComPort.h"
#include "ui/HistoryFormLayout.h"
#include "ui/HistoryText.h"
#include "ui/LabelFit.h"
#include "ui/MainFormLayout.h"

namespace lirandol::test {
namespace {

constexpr ControlFlag kDrawingFlags[] = {kCentredText, kRedText, kVerticalScrollBar, kWordWrap,
                                         kEditable};

PortListSource Listing(std::vector<std::string> names) {
    return [names = std::move(names)](std::vector<std::string>& list) { list = names; };
}

// Within a pixel of the same centre.
void ExpectCentredOver(const Rect& window, const Rect& around) {
    EXPECT_LE(std::abs(window.CentreX2() - around.CentreX2()), 2);
    EXPECT_LE(std::abs(window.CentreY2() - around.CentreY2()), 2);
}

void ExpectWindowDrawnFrom(WindowDriver& driver, Window window, const WindowLayout& layout) {
    EXPECT_EQ(driver.Caption(window), layout.caption);
    EXPECT_EQ(driver.HasTitleBar(window), layout.hasTitleBar);
    EXPECT_FALSE(driver.Resizable(window));
    const Rect client = driver.Client(window);
    EXPECT_EQ(client.width, driver.Scaled(layout.clientWidth));
    EXPECT_EQ(client.height, driver.Scaled(layout.clientHeight));

    for (const ControlLayout& row : layout.controls) {
        SCOPED_TRACE(std::string(row.name));
        ASSERT_TRUE(driver.Exists(row.name));
        const Rect at = driver.Geometry(row.name);
        EXPECT_EQ(at.left, driver.Scaled(row.left));
        EXPECT_EQ(at.top, driver.Scaled(row.top));
        if (row.Has(kSizedToText)) {
            const Rect text = driver.TextExtent(row.name);
            EXPECT_EQ(at.width, text.width);
            EXPECT_EQ(at.height, text.height);
        } else {
            EXPECT_EQ(at.width, driver.Scaled(row.width));
            EXPECT_EQ(at.height, driver.Scaled(row.height));
        }
        // Every text of the table fits inside its control, and every control inside the window.
        if (!row.text.empty()) {
            EXPECT_LE(driver.TextExtent(row.name).width, at.width);
        }
        EXPECT_LE(at.Right(), client.width);
        const int fontHeight = driver.Font(row.name).height;
        EXPECT_LE(fontHeight, driver.Scaled(row.fontHeight));
        if (row.fontHeight == kSmallFontHeight) {
            // The small texts have room to spare: never made smaller.
            EXPECT_EQ(fontHeight, driver.Scaled(kSmallFontHeight));
        }
        for (ControlFlag flag : kDrawingFlags) {
            if (row.Has(flag)) {
                EXPECT_TRUE(driver.Shows(row.name, flag)) << "flag " << flag;
            }
        }
    }
}

TEST_P(WindowContract, TheMainWindowIsCentredOnTheScreenAndItsControlsStandWhereTheTableSays) {
    ExpectWindowDrawnFrom(*window, Window::Main, kMainFormLayout);
    ExpectCentredOver(window->Frame(Window::Main), window->Screen());
    for (const ControlLayout& row : kMainFormControls) {
        EXPECT_EQ(window->Text(row.name), row.text) << row.name;
    }
}

TEST_P(WindowContract, AtStartOnlyFindExitAndHelpAreEnabledTheBarIsEmptyAndTheLabelAsks) {
    EXPECT_TRUE(window->Enabled("FindPortButton"));
    EXPECT_TRUE(window->Enabled("ExitButton"));
    EXPECT_TRUE(window->Enabled("SpeedButton1"));
    EXPECT_FALSE(window->Enabled("ProgButton"));
    EXPECT_EQ(window->ProgressMinimum(), 0);
    EXPECT_EQ(window->ProgressPosition(), 0);
    EXPECT_EQ(window->Text("PortNameLabel"), "?");
    EXPECT_FALSE(window->PortOpen());
}

TEST_P(WindowContract, ALongPortNameIsDrawnSmallerAndWholeAndEndsBeforeTheHelpButton) {
    enum class Size { Window, Smaller, Either };
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        {"?", Size::Window},
        {"COM6...Ok", Size::Window},
        {"ttyUSB9...Ok", Size::Either},    // about as wide as the room: depends on the hinting
        {"ttyACM10...Ok", Size::Smaller},  // at the window's size it runs under the button
        {"ttyUSB-FTDI-A50285BI-if00-port0...Ok", Size::Smaller},
        {"Не найден", Size::Window},
        {"?", Size::Window},  // after a long name, the window's size again
    };
    const ControlLayout& row = *FindControl(kMainFormLayout, "PortNameLabel");
    const FontInfo windowFont = window->MainWindowFont();
    const Rect button = window->Geometry("SpeedButton1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window->SetPortLabelText(c.text);
        const Rect label = window->Geometry(row.name);
        const FontInfo font = window->Font(row.name);
        EXPECT_EQ(window->Text(row.name), c.text);
        EXPECT_EQ(label.left, window->Scaled(row.left));
        EXPECT_EQ(label.top, window->Scaled(row.top));
        EXPECT_EQ(label.width, window->TextExtent(row.name).width);  // shown whole
        EXPECT_LE(label.Right() + window->Scaled(kLabelClearance), button.left);
        EXPECT_EQ(font.face, windowFont.face);
        EXPECT_TRUE(window->Shows(row.name, kRedText));
        if (c.size == Size::Window) {
            EXPECT_EQ(font.height, windowFont.height);
        } else if (c.size == Size::Smaller) {
            EXPECT_LT(font.height, windowFont.height);
        }
    }
}

TEST_P(WindowContract, TheHelpButtonTwiceShowsOneHistoryWindowCentredOverTheMainOne) {
    EXPECT_FALSE(window->Shown(Window::History));
    window->Click("SpeedButton1");
    EXPECT_TRUE(window->Shown(Window::History));
    window->Click("SpeedButton1");
    EXPECT_TRUE(window->Shown(Window::History));
    EXPECT_EQ(window->ShownHistoryWindows(), 1);
    ExpectCentredOver(window->Frame(Window::History), window->Frame(Window::Main));
}

TEST_P(WindowContract, TheHistoryWindowIsDrawnFromItsTableWithTheHistoryInIt) {
    window->Click("SpeedButton1");
    ExpectWindowDrawnFrom(*window, Window::History, kHistoryFormLayout);
    EXPECT_EQ(window->Text("Memo1"), window->AsTheMemoHoldsIt(HistoryText()));
}

TEST_P(WindowContract, ClosingTheHistoryWindowOnlyHidesItAndKeepsWhatWasTyped) {
    window->Click("SpeedButton1");
    window->TypeAtTheStartOfTheMemo("Заметка. ");
    const std::string edited = "Заметка. " + window->AsTheMemoHoldsIt(HistoryText());
    EXPECT_EQ(window->Text("Memo1"), edited);

    EXPECT_TRUE(window->CloseHistory());
    EXPECT_FALSE(window->Shown(Window::History));
    window->Click("SpeedButton1");
    EXPECT_TRUE(window->Shown(Window::History));
    EXPECT_EQ(window->Text("Memo1"), edited);
}

TEST_P(WindowContract, ASearchFindsTheAcceptorAndARunProgramsIt) {
    const std::string found = window->AcceptorPort();
    window->Click("FindPortButton");  // runs the whole search before it returns
    EXPECT_TRUE(window->Boxes().empty());
    EXPECT_EQ(window->Text("PortNameLabel"), found + "...Ok");
    EXPECT_TRUE(window->Enabled("FindPortButton"));
    EXPECT_TRUE(window->Enabled("ProgButton"));
    EXPECT_TRUE(window->Enabled("ExitButton"));
    EXPECT_TRUE(window->Search().PortFound);
    EXPECT_EQ(window->Search().FoundPortName, found);
    EXPECT_FALSE(window->PortOpen());

    window->Click("ProgButton");
    EXPECT_TRUE(window->Boxes().empty());
    EXPECT_EQ(window->ProgressMaximum(), 186);
    EXPECT_EQ(window->ProgressPosition(), 186);
    EXPECT_EQ(window->Text("PortNameLabel"), found + "...Ok");
    EXPECT_TRUE(window->Enabled("FindPortButton"));
    EXPECT_TRUE(window->Enabled("ProgButton"));
    EXPECT_TRUE(window->Enabled("ExitButton"));
    EXPECT_FALSE(window->PortOpen());
    window->ExpectTheAcceptorHoldsTheImage();
}

TEST_P(WindowContract, ASearchOverSilentPortsAfterASuccessSaysNotFoundAndDisablesTheRun) {
    window->SetPortList(Listing({window->AcceptorPort()}));
    window->Click("FindPortButton");
    ASSERT_TRUE(window->Enabled("ProgButton"));

    window->SetPortList(Listing({window->SilentPort()}));
    window->Click("FindPortButton");
    EXPECT_TRUE(window->Boxes().empty());
    EXPECT_EQ(window->Text("PortNameLabel"), "Не найден");
    EXPECT_TRUE(window->Enabled("FindPortButton"));
    EXPECT_FALSE(window->Enabled("ProgButton"));
    EXPECT_TRUE(window->Enabled("ExitButton"));
    EXPECT_FALSE(window->Search().PortFound);
    EXPECT_TRUE(window->Search().FoundPortName.empty());
}

TEST_P(WindowContract, AnErrorEndsTheSearchInTheErrorBoxWithItsFullStopAndTheWindowCarriesOn) {
    enum class Ports { ListFails, Missing, BusyThenSilent };
    const struct {
        const char* what;
        Ports ports;
        const char* text;
    } cases[] = {
        {"the port list cannot be read", Ports::ListFails,
         "Ошибка обращения к системному реестру."},
        {"a port that does not exist", Ports::Missing, "Попытка открыть несуществующий COM-порт."},
        {"a port another program holds", Ports::BusyThenSilent, "Порт занят другой программой."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();  // one window at a time: each catches the error box while it lives
        window = GetParam().makeDriver();
        std::string after;  // a port listed after the one that fails
        switch (c.ports) {
            case Ports::ListFails:
                window->SetPortList(
                    [](std::vector<std::string>&) { throw EComPort(ComError::Registry); });
                break;
            case Ports::Missing:
                window->SetPortList(Listing({window->MissingPort()}));
                break;
            case Ports::BusyThenSilent: {
                const std::string busy = window->BusyPort();
                after = window->SilentPort();
                window->SetPortList(Listing({busy, after}));
                break;
            }
        }
        window->Click("FindPortButton");
        const std::vector<ShownBox> boxes = window->Boxes();
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].text, c.text);
        // The executable's name up to its first full stop; its first letter is kept as it is.
        EXPECT_EQ(boxes[0].title, window->ApplicationTitle());
        EXPECT_TRUE(window->Shown(Window::Main));
        EXPECT_TRUE(window->Enabled("FindPortButton"));
        EXPECT_FALSE(window->Enabled("ProgButton"));
        if (!after.empty()) {
            EXPECT_FALSE(window->Opened(after)) << "the ports after it are not tried";
        }
    }
}

// The keyboard alone: Space or Enter on the focused button, and a second press while the search
// runs, as an impatient technician presses it. The second press does nothing; after the search the
// focus is on the next step, never on "Выход".
TEST_P(WindowContract,
       SpaceOrEnterStartsASearchASecondPressDoesNothingAndTheFocusGoesToTheNextStep) {
    const struct {
        const char* what;
        bool acceptorListed;
        const char* label;  // after the port's name, if any
        const char* focusAfter;
    } cases[] = {
        {"nothing found", false, "Не найден", "FindPortButton"},
        {"the acceptor found", true, "...Ok", "ProgButton"},
    };
    for (const Key key : {Key::Space, Key::Enter}) {
        SCOPED_TRACE(key == Key::Space ? "Space" : "Enter");
        window.reset();  // one window at a time, each with its acceptor's memory blank
        window = GetParam().makeDriver();
        ASSERT_EQ(window->Focused(), "FindPortButton");  // first in the tab order
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> ports = {window->SilentPort()};
            if (c.acceptorListed) {
                ports.push_back(window->AcceptorPort());
            }
            window->SetPortList(Listing(ports));
            window->PressKeyWhenMessagesNextRun(key);
            window->PressKey(key);  // returns once the search is over
            EXPECT_EQ(window->Text("PortNameLabel"),
                      c.acceptorListed ? window->AcceptorPort() + c.label : std::string(c.label));
            const std::string during = window->FocusedWhenThatKeyCame();
            EXPECT_NE(during, "(never)") << "the second press came while the search ran";
            EXPECT_NE(during, "ExitButton");
            EXPECT_TRUE(window->Shown(Window::Main));
            EXPECT_FALSE(window->ClosedOnce());
            EXPECT_EQ(window->Focused(), c.focusAfter);
        }
        // The key again, now on "Прошить": the run, after which the focus stays there.
        window->PressKey(key);
        window->ExpectTheAcceptorHoldsTheImage();
        EXPECT_EQ(window->Focused(), "ProgButton");
        EXPECT_TRUE(window->Shown(Window::Main));
    }
}

TEST_P(WindowContract, ExitClosesTheWindowAndSaysSo) {
    window->Click("ExitButton");
    EXPECT_TRUE(window->ClosedOnce());
    EXPECT_FALSE(window->Shown(Window::Main));
}

TEST_P(WindowContract, ExitClickedDuringASearchClosesTheWindowOnceTheSearchIsOver) {
    window->ClickWhenMessagesNextRun("ExitButton");
    window->Click("FindPortButton");
    EXPECT_TRUE(window->ShownJustAfterThatClick());
    // The search went on to its end, then the window closed.
    EXPECT_TRUE(window->Search().PortFound);
    EXPECT_EQ(window->Search().FoundPortName, window->AcceptorPort());
    EXPECT_TRUE(window->ClosedOnce());
    EXPECT_FALSE(window->Shown(Window::Main));
}

}  // namespace
}  // namespace lirandol::test
