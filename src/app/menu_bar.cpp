#include "app/menu_bar.h"

#include "window/controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>

namespace {
using K = MenuItemKind;

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QKeySequence shortcutOf(std::string_view shortcut) {
  QString keys = text(shortcut);
  keys.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"));
  return QKeySequence(keys);
}

class MenuBarStyle : public QProxyStyle {
public:
  // A tap on Alt, or Escape out of a menu, would otherwise give the keyboard to the menu bar, and
  // the space bar and the arrows would stop reaching the instrument until a click. Its only menus
  // with items are hidden, so there is nothing to navigate to anyway.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) {
      return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

  // The menu bar makes the button it shows when its menus overflow it as it is made, and reading
  // that button's arrow image loads and asks every image format plugin, milliseconds before the
  // window can show. Its visible menus have no titles: the bar never overflows, and the button
  // needs no arrow.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    if (icon == SP_ToolBarHorizontalExtensionButton) {
      return {};
    }
    return QProxyStyle::standardIcon(icon, option, widget);
  }
};

// Qt gives every menu of a bar its mnemonic shortcut, hidden menus too, so Alt+F and Alt+E would
// open nothing and swallow the note of f or e. This claims those keys before any shortcut sees
// them, and they reach the window as the plain keys they are.
class HiddenMenuMnemonics : public QObject {
public:
  explicit HiddenMenuMnemonics(QMenuBar& bar) : QObject(&bar), bar_(bar) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) {
      return false;
    }
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QAction* menu : bar_.actions()) {
      if (!menu->isVisible() && QKeySequence::mnemonic(menu->text()) == pressed) {
        event->accept();
        return true;
      }
    }
    return false;
  }

private:
  QMenuBar& bar_;
};

MenuItem* makeItem(MenuItemKind kind, QObject* parent) {
  switch (kind) {
    case K::Quit: return new QuitMenuItem(parent);
    case K::Apple: return new AppleMenuItem(parent);
    default: return new MenuItem(parent);
  }
}
}  // namespace

const std::array<MenuEntry, 14> kMenus = {{
    {"", "UntitledMenu1", K::TopLevel, "", "", true},
    {"", "FileMenu", K::TopLevel, "ファイル(&F)", "", false},
    {"FileMenu", "FileQuit", K::Quit, "終了(&X)", "Cmd+Q", true},
    {"FileMenu", "UntitledMenu5", K::Item, "", "", true},
    {"", "EditMenu", K::TopLevel, "編集(&E)", "", false},
    {"EditMenu", "EditUndo", K::Item, "取り消し", "Cmd+Z", true},
    {"EditMenu", "UntitledMenu0", K::Item, "-", "", true},
    {"EditMenu", "EditCut", K::Item, "カット", "Cmd+X", true},
    {"EditMenu", "EditCopy", K::Item, "コピー", "Cmd+C", true},
    {"EditMenu", "EditPaste", K::Item, "貼り付け", "Cmd+V", true},
    {"EditMenu", "EditClear", K::Item, "クリア", "", true},
    {"EditMenu", "UntitledMenu4", K::Item, "", "", true},
    {"EditMenu", "UntitledMenu3", K::Apple, "", "", true},
    {"", "UntitledMenu2", K::TopLevel, "", "", true},
}};

QuitMenuItem::QuitMenuItem(QObject* parent) : MenuItem(parent) {
  setMenuRole(QAction::QuitRole);
  connect(this, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

AppleMenuItem::AppleMenuItem(QObject* parent) : MenuItem(parent) { setMenuRole(QAction::ApplicationSpecificRole); }

QStyle* menuBarStyle() { return new MenuBarStyle(); }

MenuBar1::MenuBar1() {
  setObjectName("MenuBar1");
  new HiddenMenuMnemonics(*this);
  for (const MenuEntry& entry : kMenus) {
    QAction* action = nullptr;
    if (entry.kind == K::TopLevel) {
      auto* menu = new QMenu(text(entry.text), this);
      menu->setObjectName(text(entry.name));
      addMenu(menu);
      action = menu->menuAction();
    } else {
      auto& menu = control<QMenu>(*this, entry.menu);
      action = makeItem(entry.kind, &menu);
      action->setObjectName(text(entry.name));
      action->setSeparator(entry.text == "-");
      action->setText(text(entry.text));
      action->setShortcut(shortcutOf(entry.shortcut));
      menu.addAction(action);
    }
    action->setEnabled(true);
    action->setVisible(entry.visible);
  }
}
