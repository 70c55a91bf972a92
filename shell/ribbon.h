#pragma once
// The program's ribbon: tabs holding groups, groups holding controls (large
// and small buttons, drop-down buttons, sub-menus, editors, galleries). Every
// control is bound to a QAction and is shown exactly when that action is
// visible: buttons to the program's own actions, the other controls to an
// action of their own that stands for the control's visibility. Tabs and
// groups carry a visibility of their own, which the context switcher sets.
// Every element has a unique name by which the program finds it.
#include <QAction>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QString>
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
    FontEdit,       // a caption and a font name
    Gallery,        // pictures in groups; reports the one clicked
    Separator,      // a captioned line between the controls of a sub-menu
};

// Groups of pictures with captions, shown as buttons; a click reports the
// group and the position within it.
class RibbonGallery : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGallery(QWidget* parent = nullptr);

    // A group whose header is not shown still holds its items.
    int AddGroup(const QString& header, bool headerShown = true);
    int AddItem(int group, const QString& caption, const QIcon& icon = QIcon());
    void Clear();
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    int ItemCount(int group) const;
    QToolButton* ItemButton(int group, int index) const;
    // The item last clicked, -1 and -1 before any.
    int SelectedGroup() const { return selectedGroup_; }
    int SelectedIndex() const { return selectedIndex_; }
    void Select(int group, int index);

signals:
    void ItemClicked(int group, int index);

private:
    struct Group {
        QLabel* header;
        QWidget* grid;
        std::vector<QToolButton*> items;
    };
    QVBoxLayout* layout_;
    std::vector<Group> groups_;
    int selectedGroup_ = -1;
    int selectedIndex_ = -1;
};

// A colour with a drop-down of the program's named colours. Colours are
// $00BBGGRR values, as everywhere outside Qt.
class RibbonColorButton : public QWidget {
    Q_OBJECT
public:
    explicit RibbonColorButton(QWidget* parent = nullptr);
    std::uint32_t Color() const { return color_; }
    // Shows the colour; emits nothing.
    void SetColor(std::uint32_t color);
    QToolButton* Button() const { return button_; }
    QMenu* Menu() const { return menu_; }

signals:
    void ColorChosen(std::uint32_t color);

private:
    QToolButton* button_;
    QMenu* menu_;
    std::uint32_t color_ = 0;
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
    RibbonGallery* GalleryPanel() const { return gallery_; }
    RibbonColorButton* ColorButton() const;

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
