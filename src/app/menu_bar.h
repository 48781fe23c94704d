#pragma once
// The menu bar the application and its window share: four top-level menus, File and Edit hidden,
// and no handlers of our own; the quit item does what Qt's quit does.
#include <QAction>
#include <QMenuBar>

#include <array>
#include <string_view>

class MenuItem : public QAction {
  Q_OBJECT
public:
  using QAction::QAction;
};

// Ends the application.
class QuitMenuItem : public MenuItem {
  Q_OBJECT
public:
  explicit QuitMenuItem(QObject* parent);
};

// An item the platform may move into its application menu.
class AppleMenuItem : public MenuItem {
  Q_OBJECT
public:
  explicit AppleMenuItem(QObject* parent);
};

enum class MenuItemKind { TopLevel, Item, Quit, Apple };

struct MenuEntry {
  std::string_view menu;  // the top-level menu it goes in; empty for a top-level menu itself
  std::string_view name;
  MenuItemKind kind;
  std::string_view text;  // "-" is a separator
  std::string_view shortcut;  // "Cmd+" is the platform's command key: Ctrl here
  bool visible;
};

extern const std::array<MenuEntry, 14> kMenus;

// The application's style: the platform's own, but for what the menu bar needs (menu_bar.cpp). Set
// before the menu bar is made; the application takes it.
QStyle* menuBarStyle();

class MenuBar1 : public QMenuBar {
  Q_OBJECT
public:
  MenuBar1();
};
