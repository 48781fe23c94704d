#include "app/menu_bar.h"

#include "platform/controls.h"

#include <QApplication>
#include <QMenu>

namespace {
using K = MenuItemKind;

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QKeySequence shortcutOf(std::string_view shortcut) {
  QString keys = text(shortcut);
  keys.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"));
  return QKeySequence(keys);
}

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

MenuBar1::MenuBar1() {
  setObjectName("MenuBar1");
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
