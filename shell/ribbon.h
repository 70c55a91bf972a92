#pragma once
// The program's ribbon: tabs holding groups, groups holding controls (large
// and small buttons, drop-down buttons, sub-menus, editors, galleries). Every
// control is bound to a QAction and is shown exactly when that action is
// visible: buttons to the program's own actions, the other controls to an
// action of their own that stands for the control's visibility. Tabs and
// groups carry a visibility of their own, which the context switcher sets.
// Every element has a unique name by which the program finds it.
#include "shell/drop_down_button.h"

#include <QAction>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QWidgetAction;

class Ribbon;
class RibbonGallery;
class RibbonGroup;
class RibbonTab;

enum class RibbonItemKind {
    LargeButton,    // a command with a large picture
    SmallButton,    // a command in a column of three
    DropDownButton, // a large button whose menu the program fills
    SubMenu,        // a button that opens a menu of further controls
    Edit,           // a caption and a text edit
    ButtonEdit,     // a read-only text edit with a button beside it
    Combo,          // a caption and an editable list
    ImageCombo,     // a caption and a list of pictures with texts
    ColorCombo,     // a caption and a colour with the program's colour list
    Spin,           // a caption and a number
    Check,          // a check box
    CheckList,      // a caption and a drop-down list of check boxes
    FontEdit,       // a caption, a font name and four style buttons
    DropDownCombo,  // a caption and a button whose drop-down is a window the program gives
    Gallery,        // pictures in groups; reports the one clicked
    Separator,      // a captioned line between the controls of a sub-menu
};

// Groups of pictures with captions, shown as buttons; a click reports the
// group and the position within it. Each item carries a tag of the
// program's (-1 unless given).
class RibbonGallery : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGallery(QWidget* parent = nullptr);

    // A group whose header is not shown still holds its items.
    int AddGroup(const QString& header, bool headerShown = true);
    int AddItem(int group, const QString& caption, const QIcon& icon = QIcon(), int tag = -1);
    // Every item of the group goes; their buttons are kept for the next
    // items, so that a group filled anew each time it shows costs no new
    // widgets.
    void RemoveItems(int group);
    void Clear();
    // Items in a row (4 at first); applies to the items added later.
    void SetColumns(int columns) { columns_ = columns > 0 ? columns : 1; }
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    int ItemCount(int group) const;
    QToolButton* ItemButton(int group, int index) const;
    int ItemTag(int group, int index) const;
    // The first item of the group with the tag, -1 for none.
    int FindTag(int group, int tag) const;
    // The item last clicked or selected, -1 and -1 for none.
    int SelectedGroup() const { return selectedGroup_; }
    int SelectedIndex() const { return selectedIndex_; }
    // An index outside the group selects nothing.
    void Select(int group, int index);

signals:
    void ItemClicked(int group, int index);

private:
    struct Group {
        QLabel* header;
        QWidget* grid;
        std::vector<QToolButton*> items;
        std::vector<QToolButton*> spare;
    };
    QVBoxLayout* layout_;
    std::vector<Group> groups_;
    int columns_ = 4;
    int selectedGroup_ = -1;
    int selectedIndex_ = -1;
};

// A colour combo of the ribbon. Its drop-down is the window its owner gives
// (the colour picker); without one, the program's named colours. The
// button shows a named colour's name.
class RibbonColorButton : public ColorDropDownButton {
    Q_OBJECT
public:
    explicit RibbonColorButton(QWidget* parent = nullptr);
    QMenu* Menu() const { return menu_; }

signals:
    // A named colour chosen from the menu.
    void ColorChosen(std::uint32_t color);

protected:
    void OpenDefaultDropDown() override;
    QString ColorText(std::uint32_t color) const override;

private:
    QMenu* menu_;
};

// The style buttons beside a font name: bold, italic, underline and
// strikeout, in this order, each showing whether the style is in the
// preview. A click reports the button's index; the owner toggles the style.
class RibbonFontPreview : public QWidget {
    Q_OBJECT
public:
    explicit RibbonFontPreview(QWidget* parent = nullptr);
    // The styles shown, as the kernel's bits: 1 bold, 2 italic, 4 underline,
    // 8 strikeout.
    std::uint8_t Style() const { return style_; }
    void SetStyle(std::uint8_t style);
    void Toggle(int button);
    QToolButton* StyleButton(int button) const;

signals:
    void ButtonClick(int button);

private:
    std::vector<QToolButton*> buttons_;
    std::uint8_t style_ = 0;
};

class RibbonItem : public QObject {
    Q_OBJECT
public:
    const QString& Name() const { return name_; }
    RibbonItemKind Kind() const { return kind_; }
    // The item is shown exactly when this action is visible.
    QAction* Action() const { return action_; }
    bool IsShown() const { return action_->isVisible(); }
    void SetShown(bool shown) { action_->setVisible(shown); }
    // The group that holds the item, or the group of the sub-menu that does.
    RibbonGroup* Group() const { return group_; }
    // The sub-menu that holds the item, nullptr for an item of a group.
    RibbonItem* Parent() const { return parent_; }
    const std::vector<RibbonItem*>& Entries() const { return entries_; }

    // The control; nullptr where the item is a plain menu entry.
    QWidget* Widget() const { return widget_; }
    QToolButton* Button() const;
    QMenu* Menu() const { return menu_; }
    QLineEdit* LineEdit() const;
    QToolButton* EditButton() const; // ButtonEdit
    QComboBox* ComboBox() const;
    QDoubleSpinBox* SpinBox() const;
    QCheckBox* CheckBox() const;
    QFontComboBox* FontBox() const;
    RibbonFontPreview* FontPreview() const { return fontPreview_; }
    RibbonGallery* GalleryPanel() const { return gallery_; }
    RibbonColorButton* ColorButton() const;
    DropDownWindowButton* DropDownButton() const; // DropDownCombo
    // CheckList: the list of check boxes, and its states as one character
    // per item in item order, '1' checked and '0' not.
    QListWidget* CheckListWidget() const { return checkList_; }
    QString CheckStates() const;
    // Replaces the items; an item without a state character is unchecked.
    void SetCheckItems(const QStringList& texts, const QString& states);

    // Sub-menus only: a further control at the end of the menu. links says
    // which sub-menus offer it when the menu is shared: bit 0 this one, bit 1
    // the one that shares the menu (ShareMenuOf).
    RibbonItem* AddEntry(RibbonItemKind kind, const QString& name, const QString& caption, QAction* action = nullptr,
                         unsigned links = 3);
    // Sub-menus only: opens the menu of another sub-menu, so that both offer
    // one set of controls, each control with one value and one visibility;
    // each sub-menu shows the entries linked into it.
    void ShareMenuOf(RibbonItem* source);
    // Sub-menus: opens the menu below the button, as a click does.
    void OpenMenu();
    // Entries: whether the menu offers the entry when the sub-menu opens it.
    bool IsLinkedInto(const RibbonItem* subMenu) const;

signals:
    // The item's menu is about to open through this item's button; editors
    // load their controls here.
    void Opening();
    // CheckList: the list is closing.
    void Closing();

private:
    friend class RibbonGroup;
    RibbonItem(Ribbon* ribbon, RibbonGroup* group, RibbonItem* parent, RibbonItemKind kind, const QString& name,
               const QString& caption, QAction* action);
    void Build(const QString& caption, QWidget* host);
    void BuildEntry(const QString& caption);
    void Sync();
    void WatchOpening();
    void UpdateHolder();

    Ribbon* ribbon_;
    RibbonGroup* group_;
    RibbonItem* parent_;
    RibbonItemKind kind_;
    QString name_;
    QAction* action_ = nullptr;
    QWidget* widget_ = nullptr;
    QWidget* control_ = nullptr;
    QToolButton* extraButton_ = nullptr;
    RibbonFontPreview* fontPreview_ = nullptr;
    QListWidget* checkList_ = nullptr;
    QMenu* menu_ = nullptr;
    RibbonGallery* gallery_ = nullptr;
    std::vector<RibbonItem*> entries_;
    QWidgetAction* holder_ = nullptr;   // entries: what the menu holds
    unsigned links_ = 3;                // entries: the sub-menus that offer it
    RibbonItem* shareSource_ = nullptr; // the sub-menu whose menu this one opens
    unsigned shareIndex_ = 0;
};

class RibbonGroup : public QFrame {
    Q_OBJECT
public:
    const QString& Name() const { return name_; }
    QString Caption() const;
    RibbonTab* Tab() const { return tab_; }
    // The group's own visibility (its toolbar's); a shown group without a
    // shown item is still shown until the collapse step hides it.
    bool IsShown() const { return shown_; }
    void SetShown(bool shown);
    const std::vector<RibbonItem*>& Items() const { return items_; }
    bool HasShownItem() const;

    // Buttons are bound to the given action, which the ribbon does not own.
    // Controls get an action of their own (named after the item) unless one
    // is given. A name already in the ribbon is refused (nullptr, logged).
    RibbonItem* AddItem(RibbonItemKind kind, const QString& name, const QString& caption, QAction* action = nullptr);
    void RemoveItem(RibbonItem* item);

private:
    friend class RibbonTab;
    RibbonGroup(Ribbon* ribbon, RibbonTab* tab, const QString& name, const QString& caption);
    QVBoxLayout* FreeColumn();

    Ribbon* ribbon_;
    RibbonTab* tab_;
    QString name_;
    QLabel* caption_;
    QHBoxLayout* columns_;
    QVBoxLayout* smallColumn_ = nullptr;
    int smallInColumn_ = 0;
    bool shown_ = true;
    std::vector<RibbonItem*> items_;
};

class RibbonTab : public QObject {
    Q_OBJECT
public:
    const QString& Name() const { return name_; }
    const QString& Caption() const { return caption_; }
    bool IsShown() const { return shown_; }
    void SetShown(bool shown);
    int Index() const;
    const std::vector<RibbonGroup*>& Groups() const { return groups_; }
    QWidget* Page() const { return page_; }

    RibbonGroup* AddGroup(const QString& name, const QString& caption);
    void RemoveGroup(RibbonGroup* group);

private:
    friend class Ribbon;
    RibbonTab(Ribbon* ribbon, const QString& name, const QString& caption);

    Ribbon* ribbon_;
    QString name_;
    QString caption_;
    QWidget* page_;
    QHBoxLayout* layout_;
    bool shown_ = true;
    std::vector<RibbonGroup*> groups_;
};

class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    ~Ribbon() override;

    RibbonTab* AddTab(const QString& name, const QString& caption);
    // At a position of the tab row; the plug-in host puts its tabs before the
    // last one.
    RibbonTab* InsertTab(int index, const QString& name, const QString& caption);
    void RemoveTab(RibbonTab* tab);
    int TabCount() const { return static_cast<int>(tabs_.size()); }
    RibbonTab* TabAt(int index) const;
    const std::vector<RibbonTab*>& Tabs() const { return tabs_; }

    RibbonTab* FindTab(const QString& name) const { return tabsByName_.value(name); }
    RibbonGroup* FindGroup(const QString& name) const { return groupsByName_.value(name); }
    RibbonItem* FindItem(const QString& name) const { return itemsByName_.value(name); }

    // The tab whose groups show; nullptr when no tab is shown.
    RibbonTab* ActiveTab() const;
    void SetActiveTab(RibbonTab* tab);

    // A minimised ribbon shows only its tab row.
    bool IsMinimized() const;
    void SetMinimized(bool minimized);

    QTabBar* TabBar() const { return tabBar_; }
    // The ribbon's own menu (minimising), owned by parent.
    QMenu* CreateContextMenu(QWidget* parent);

    // Holds the ribbon's painting while a switch shows and hides many
    // elements; guards nest, the outermost one paints once at the end.
    class RedrawLock {
    public:
        explicit RedrawLock(Ribbon& ribbon);
        ~RedrawLock();
        RedrawLock(const RedrawLock&) = delete;
        RedrawLock& operator=(const RedrawLock&) = delete;

    private:
        Ribbon& ribbon_;
    };

signals:
    void ActiveTabChanged(RibbonTab* tab);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class RibbonTab;
    friend class RibbonGroup;
    friend class RibbonItem;
    bool Register(const QString& name, const char* kind, bool free);
    void Unregister(RibbonGroup* group);
    void Unregister(RibbonItem* item);

    QTabBar* tabBar_;
    QStackedWidget* pages_;
    std::vector<RibbonTab*> tabs_;
    QHash<QString, RibbonTab*> tabsByName_;
    QHash<QString, RibbonGroup*> groupsByName_;
    QHash<QString, RibbonItem*> itemsByName_;
    int redrawLocks_ = 0;
};
