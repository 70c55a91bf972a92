/*
 * Builds a tabbed command bar out of Qt widgets: a ribbon holds tabs, a tab holds groups, and a
 * group holds items that each wrap one control and one QAction. The action carries the item's
 * visible and enabled state, and its changed signal is passed on to the widget, or to the menu
 * holder for a sub-menu entry. Names are checked before an object is created, entered in the
 * ribbon's maps afterwards and taken out again before it is deleted. Two sub-menus can use one
 * menu, which notes who opened it so that it can offer each opener its own entries.
 */
#include "shell/ribbon.h"

#include "shell/localisation.h"
#include "ui_base/shell_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Small controls are stacked up to this many in a column before FreeColumn starts the next one.
constexpr int kSmallRows = 3;

// The lowest byte is red, then green, then blue, and the top byte is ignored: 0x00FF8000 gives red
// 0, green 128, blue 255.
QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QIcon Swatch(std::uint32_t color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the given size, so 15 by 15 frames the whole 16
    // by 16 picture.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// The context shows and hides commands while the pointer may be on its way
// to one: a hidden control or group keeps its room, so that no shown command
// moves and a click never lands on another command than the one that stood
// there.
void KeepRoomWhenHidden(QWidget* widget)
{
    // The policy comes back as a copy, so the changed one has to be set again to take effect.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// These kinds take a column of their own in RibbonGroup::AddItem; the others are stacked as small
// controls.
bool IsLarge(RibbonItemKind kind)
{
    return kind == RibbonItemKind::LargeButton || kind == RibbonItemKind::DropDownButton ||
           kind == RibbonItemKind::Gallery;
}

// A caption before a control, in one row.
QWidget* Captioned(const QString& caption, QWidget* control, QWidget* extra = nullptr)
{
    // The row starts without a parent, and its layout makes the control and the extra widget its
    // children. Whoever places the row places them too, and deleting the row deletes them.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    if (!caption.isEmpty())
        layout->addWidget(new QLabel(caption, row));
    layout->addWidget(control, 1);
    if (extra)
        layout->addWidget(extra);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------

RibbonGallery::RibbonGallery(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(2);
}

// Groups are only appended, so the returned index stays good until Clear. An empty header stays
// hidden even when headerShown is true.
int RibbonGallery::AddGroup(const QString& header, bool headerShown)
{
    Group g;
    g.header = new QLabel(header, this);
    g.header->setVisible(headerShown && !header.isEmpty());
    QFont bold = g.header->font();
    bold.setBold(true);
    g.header->setFont(bold);
    g.grid = new QWidget(this);
    auto* grid = new QGridLayout(g.grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    layout_->addWidget(g.header);
    layout_->addWidget(g.grid);
    groups_.push_back(g);
    return GroupCount() - 1;
}

// Returns the item's position in its group, or -1 for an unknown group. A button put aside by
// RemoveItems is used again before a new one is made, so everything set on it below has to be set
// afresh.
int RibbonGallery::AddItem(int group, const QString& caption, const QIcon& icon, int tag)
{
    if (group < 0 || group >= GroupCount())
        return -1;
    Group& g = groups_[std::size_t(group)];
    const int index = static_cast<int>(g.items.size());
    QToolButton* button = nullptr;
    if (!g.spare.empty()) {
        button = g.spare.back();
        g.spare.pop_back();
    } else {
        button = new QToolButton(g.grid);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The connection outlives one use of the button, so its position is looked up at the
        // click. The group is captured by index because a reference into groups_ would break when
        // the vector grows.
        connect(button, &QToolButton::clicked, this, [this, group, button] {
            const auto& items = groups_[std::size_t(group)].items;
            const int at = static_cast<int>(std::find(items.begin(), items.end(), button) - items.begin());
            // Qt has already flipped the button's check mark by now. Select puts it right, so a
            // click on the selected item leaves it selected, and listeners find the new selection
            // in place.
            Select(group, at);
            emit ItemClicked(group, at);
        });
    }
    button->setText(caption);
    button->setIcon(icon);
    button->setToolButtonStyle(icon.isNull()       ? Qt::ToolButtonTextOnly
                               : caption.isEmpty() ? Qt::ToolButtonIconOnly
                                                   : Qt::ToolButtonTextUnderIcon);
    button->setProperty("tag", tag);
    button->setChecked(false);
    auto* grid = static_cast<QGridLayout*>(g.grid->layout());
    // The grid fills row by row: with four columns, index 6 lands in row 1, column 2. columns_
    // must not be zero.
    const int row = index / columns_;
    const int column = index % columns_;
    // A reused button that is back in its old cell stays there, which spares the layout a change.
    if (grid->itemAtPosition(row, column) == nullptr || grid->itemAtPosition(row, column)->widget() != button) {
        grid->removeWidget(button);
        grid->addWidget(button, row, column);
    }
    button->show();
    g.items.push_back(button);
    return index;
}

// Empties a group but keeps its buttons hidden for AddItem, so refilling a gallery creates widgets
// only for items beyond the earlier number.
void RibbonGallery::RemoveItems(int group)
{
    if (group < 0 || group >= GroupCount())
        return;
    // This must come before the list is emptied, because Select finds the old button through it in
    // order to uncheck it.
    if (selectedGroup_ == group)
        Select(-1, -1);
    Group& g = groups_[std::size_t(group)];
    // Kept in reverse, so that the next items take them in their old places.
    for (auto it = g.items.rbegin(); it != g.items.rend(); ++it) {
        (*it)->hide();
        // Items A, B, C are stored as C, B, A; AddItem takes from the back and so gets A first,
        // for cell 0.
        g.spare.push_back(*it);
    }
    g.items.clear();
}

// Unlike RemoveItems, this deletes the widgets. Shown and spare buttons are children of the grid
// widget and go with it, and group indices handed out earlier no longer hold.
void RibbonGallery::Clear()
{
    for (Group& g : groups_) {
        delete g.header;
        delete g.grid;
    }
    groups_.clear();
    // Set directly, since the button that Select would uncheck has just been deleted.
    selectedGroup_ = selectedIndex_ = -1;
}

int RibbonGallery::ItemCount(int group) const
{
    return group >= 0 && group < GroupCount() ? static_cast<int>(groups_[std::size_t(group)].items.size()) : 0;
}

QToolButton* RibbonGallery::ItemButton(int group, int index) const
{
    // ItemCount gives 0 for an unknown group, so this test turns down a bad group as well as a bad
    // index.
    if (index < 0 || index >= ItemCount(group))
        return nullptr;
    return groups_[std::size_t(group)].items[std::size_t(index)];
}

// Gives -1 when there is no such item, so a tag of -1 cannot be told from a missing item.
int RibbonGallery::ItemTag(int group, int index) const
{
    const QToolButton* button = ItemButton(group, index);
    return button ? button->property("tag").toInt() : -1;
}

// With duplicate tags the first item wins; buttons put aside by RemoveItems are not searched.
int RibbonGallery::FindTag(int group, int tag) const
{
    for (int i = 0; i < ItemCount(group); ++i)
        if (ItemTag(group, i) == tag)
            return i;
    return -1;
}

// There is one selection for the whole gallery, not one per group. A position that does not exist
// clears it, which is how RemoveItems uses -1, -1. ItemClicked is not emitted from here.
void RibbonGallery::Select(int group, int index)
{
    // The old button is unchecked first, so that selecting the same item again still ends with it
    // checked.
    if (QToolButton* old = ItemButton(selectedGroup_, selectedIndex_))
        old->setChecked(false);
    QToolButton* button = ItemButton(group, index);
    selectedGroup_ = button ? group : -1;
    selectedIndex_ = button ? index : -1;
    if (button)
        button->setChecked(true);
}

// ---------------------------------------------------------------------------

RibbonColorButton::RibbonColorButton(QWidget* parent) : ColorDropDownButton(parent), menu_(new QMenu(this))
{
    // The names are read when the list opens, so a replacement of the colour
    // names made after the ribbon was built still shows.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        // Drops the entries of the previous opening, together with their connections; otherwise
        // the list would grow each time.
        menu_->clear();
        for (const TNazwanyKolor& k : NazwaneKolory()) {
            QAction* a = menu_->addAction(Swatch(k.kolor), QString::fromStdString(TekstZasobu(k.nazwa.id)));
            // The lambda runs long after this loop, so it takes a copy of the number rather than a
            // reference to the list's element.
            const std::uint32_t color = k.kolor;
            connect(a, &QAction::triggered, this, [this, color] {
                // The button takes the colour before the signal goes out, so a listener that asks
                // the button already gets the new one.
                SetColor(color);
                emit ColorChosen(color);
            });
        }
    });
    SetColor(0);
}

// The list opens at the button's lower left corner; popup returns at once, and the choice arrives
// later through the triggered signal.
void RibbonColorButton::OpenDefaultDropDown() { menu_->popup(Button()->mapToGlobal(QPoint(0, Button()->height()))); }

QString RibbonColorButton::ColorText(std::uint32_t color) const { return QString::fromStdString(NazwaKoloru(color)); }

// ---------------------------------------------------------------------------

RibbonFontPreview::RibbonFontPreview(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const char* const texts[] = {"B", "I", "U", "S"};
    // The position of a button is also its bit in the style: 0 bold, 1 italic, 2 underline, 3
    // strike-out. SetStyle, Toggle and ButtonClick use the same numbers.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setText(texts[i]);
        QFont font = b->font();
        font.setBold(i == 0);
        font.setItalic(i == 1);
        font.setUnderline(i == 2);
        font.setStrikeOut(i == 3);
        b->setFont(font);
        b->setCheckable(true);
        b->setAutoRaise(true);
        // The owner decides the style; the button only shows it.
        connect(b, &QToolButton::clicked, this, [this, b, i] {
            // The click has already flipped the check mark, so it is set back to the bit in
            // style_. With style 5 (binary 0101) the buttons 0 and 2 stay down until the owner
            // calls SetStyle or Toggle.
            b->setChecked((style_ >> i) & 1u);
            emit ButtonClick(i);
        });
        layout->addWidget(b);
        buttons_.push_back(b);
    }
}

// Bits above the four known styles are dropped, so 0x1F is kept as 0x0F. ButtonClick is not
// emitted, so an owner may call this while handling it.
void RibbonFontPreview::SetStyle(std::uint8_t style)
{
    style_ = style & 0x0F;
    for (int i = 0; i < 4; ++i)
        buttons_[std::size_t(i)]->setChecked((style_ >> i) & 1u);
}

// Flips one bit and leaves the others: style 5 with button 1 becomes 7, and a second call brings
// back 5. A number outside 0 to 3 changes nothing.
void RibbonFontPreview::Toggle(int button)
{
    if (button >= 0 && button < 4)
        SetStyle(std::uint8_t(style_ ^ (1u << button)));
}

QToolButton* RibbonFontPreview::StyleButton(int button) const
{
    return button >= 0 && button < 4 ? buttons_[std::size_t(button)] : nullptr;
}

// ---------------------------------------------------------------------------

RibbonItem::RibbonItem(Ribbon* ribbon, RibbonGroup* group, RibbonItem* parent, RibbonItemKind kind, const QString& name,
                       const QString& caption, QAction* action)
    : QObject(group), ribbon_(ribbon), group_(group), parent_(parent), kind_(kind), name_(name), action_(action)
{
    setObjectName(name);
    if (!action_) {
        // A control stands for its own visibility; a button that no command
        // of the program's runs gets an action that it owns as well.
        action_ = new QAction(caption, this);
        // The action has this item as its parent, and Build later tests that to tell it from a
        // command of the program's.
        action_->setObjectName(name);
    }
}

// This accessor and the similar ones below give null when the control is of another class. For a
// gallery placed directly in a group, this is the button that opens it.
QToolButton* RibbonItem::Button() const { return qobject_cast<QToolButton*>(control_); }

QLineEdit* RibbonItem::LineEdit() const { return qobject_cast<QLineEdit*>(control_); }

QToolButton* RibbonItem::EditButton() const { return extraButton_; }

// A font box is a combo box in Qt as well, so a FontEdit item also answers here.
QComboBox* RibbonItem::ComboBox() const { return qobject_cast<QComboBox*>(control_); }

QDoubleSpinBox* RibbonItem::SpinBox() const { return qobject_cast<QDoubleSpinBox*>(control_); }

QCheckBox* RibbonItem::CheckBox() const { return qobject_cast<QCheckBox*>(control_); }

QFontComboBox* RibbonItem::FontBox() const { return qobject_cast<QFontComboBox*>(control_); }

RibbonColorButton* RibbonItem::ColorButton() const { return qobject_cast<RibbonColorButton*>(control_); }

// One character per row, in list order: three rows with the first and last ticked give "101". An
// item without a check list gives an empty string.
QString RibbonItem::CheckStates() const
{
    QString states;
    if (checkList_)
        for (int i = 0; i < checkList_->count(); ++i)
            states += checkList_->item(i)->checkState() == Qt::Checked ? '1' : '0';
    return states;
}

// Replaces the rows; states has the form that CheckStates returns. Rows beyond its end start
// unticked, so three texts with "1" tick the first row only.
void RibbonItem::SetCheckItems(const QStringList& texts, const QString& states)
{
    if (!checkList_)
        return;
    // Keeps the list from announcing changes to listeners while it is being filled.
    const QSignalBlocker blocker(checkList_);
    checkList_->clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(texts[i]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(i < states.size() && states[i] == '1' ? Qt::Checked : Qt::Unchecked);
        checkList_->addItem(item);
    }
    // About 18 pixels a row, kept between 24 and 320: five rows give 94, no rows give 24, and from
    // 18 rows on (328) the height stops at 320 and the list scrolls.
    checkList_->setFixedHeight(std::clamp(int(texts.size()) * 18 + 4, 24, 320));
}

DropDownWindowButton* RibbonItem::DropDownButton() const
{
    // The kind is tested as well as the class, so that a control of another kind built on the same
    // button class is not handed out.
    return kind_ == RibbonItemKind::DropDownCombo ? qobject_cast<DropDownWindowButton*>(control_) : nullptr;
}

// The control of the item; host is the widget it will live in.
void RibbonItem::Build(const QString& caption, QWidget* host)
{
    auto makeButton = [&](Qt::ToolButtonStyle style) {
        auto* b = new QToolButton(host);
        b->setAutoRaise(true);
        b->setToolButtonStyle(style);
        // With a default action the button takes its text, icon and enabled state from the command
        // and triggers it when clicked.
        b->setDefaultAction(action_);
        if (style == Qt::ToolButtonTextUnderIcon) {
            b->setIconSize(QSize(32, 32));
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        }
        return b;
    };
    // control_ is what the accessors hand out, while widget_ is what goes into the layout or menu.
    // They differ where Captioned wraps the control in a row with its label.
    switch (kind_) {
    case RibbonItemKind::LargeButton: control_ = widget_ = makeButton(Qt::ToolButtonTextUnderIcon); break;
    case RibbonItemKind::SmallButton: control_ = widget_ = makeButton(Qt::ToolButtonTextBesideIcon); break;
    case RibbonItemKind::DropDownButton:
    case RibbonItemKind::SubMenu:
    case RibbonItemKind::CheckList: {
        const bool large = kind_ == RibbonItemKind::DropDownButton;
        auto* b = new QToolButton(host);
        b->setAutoRaise(true);
        b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
        if (large) {
            b->setIconSize(QSize(32, 32));
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        }
        b->setText(caption);
        menu_ = new QMenu(b);
        // This needs menu_ to be set already; widget_ is read only once the menu opens, so it may
        // still follow below.
        WatchOpening();
        if (large && action_->parent() != this) {
            // A command with a menu runs its command from the button and
            // offers the menu on the arrow.
            b->setDefaultAction(action_);
            b->setMenu(menu_);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        } else if (large) {
            b->setMenu(menu_);
            b->setPopupMode(QToolButton::InstantPopup);
        } else {
            // Sub-menus open their menu themselves, so that a menu shared by
            // two of them knows which one opened it.
            b->setCheckable(false);
            connect(b, &QToolButton::clicked, this, &RibbonItem::OpenMenu);
        }
        if (kind_ == RibbonItemKind::CheckList) {
            // One list of check boxes in the menu: toggling an item keeps
            // the list open; closing the list is the moment to read it.
            checkList_ = new QListWidget;
            checkList_->setObjectName(name_ + "_lista");
            checkList_->setMinimumWidth(200);
            checkList_->setUniformItemSizes(true);
            auto* holder = new QWidgetAction(menu_);
            // The holder takes ownership of the list, so the list lives as long as the menu.
            holder->setDefaultWidget(checkList_);
            menu_->addAction(holder);
            connect(menu_, &QMenu::aboutToHide, this, &RibbonItem::Closing);
        }
        control_ = widget_ = b;
        break;
    }
    case RibbonItemKind::Edit: {
        auto* e = new QLineEdit(host);
        control_ = e;
        widget_ = Captioned(caption, e);
        break;
    }
    case RibbonItemKind::ButtonEdit: {
        auto* e = new QLineEdit(host);
        // The field only displays; its text is to be set by code, typically after the "..."
        // button, which EditButton hands out for the owner to connect.
        e->setReadOnly(true);
        extraButton_ = new QToolButton(host);
        extraButton_->setText("...");
        control_ = e;
        widget_ = Captioned(caption, e, extraButton_);
        break;
    }
    case RibbonItemKind::Combo:
    case RibbonItemKind::ImageCombo: {
        auto* c = new QComboBox(host);
        // Combo also accepts typed text, while ImageCombo only offers its list.
        c->setEditable(kind_ == RibbonItemKind::Combo);
        control_ = c;
        widget_ = Captioned(caption, c);
        break;
    }
    case RibbonItemKind::ColorCombo: {
        auto* c = new RibbonColorButton(host);
        control_ = c;
        widget_ = Captioned(caption, c);
        break;
    }
    case RibbonItemKind::Spin: {
        auto* s = new QDoubleSpinBox(host);
        // Whole numbers only, and a wide range in place of Qt's default, which ends just below 100
        // and would clip larger values.
        s->setDecimals(0);
        s->setRange(-1e9, 1e9);
        control_ = s;
        widget_ = Captioned(caption, s);
        break;
    }
    case RibbonItemKind::Check: {
        auto* c = new QCheckBox(caption, host);
        control_ = widget_ = c;
        break;
    }
    case RibbonItemKind::FontEdit: {
        auto* f = new QFontComboBox(host);
        fontPreview_ = new RibbonFontPreview(host);
        control_ = f;
        widget_ = Captioned(caption, f, fontPreview_);
        break;
    }
    case RibbonItemKind::DropDownCombo: {
        auto* d = new DropDownWindowButton(host);
        control_ = d;
        widget_ = Captioned(caption, d);
        break;
    }
    case RibbonItemKind::Gallery: {
        gallery_ = new RibbonGallery;
        if (parent_) {
            // Inside a sub-menu the pictures are shown in place.
            control_ = widget_ = gallery_;
            gallery_->setParent(host);
        } else {
            auto* b = new QToolButton(host);
            b->setAutoRaise(true);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setIconSize(QSize(32, 32));
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            b->setText(caption);
            b->setPopupMode(QToolButton::InstantPopup);
            menu_ = new QMenu(b);
            auto* holder = new QWidgetAction(menu_);
            holder->setDefaultWidget(gallery_);
            menu_->addAction(holder);
            b->setMenu(menu_);
            // A click inside an embedded widget does not close a QMenu by itself, so the choice of
            // a picture closes it here.
            connect(gallery_, &RibbonGallery::ItemClicked, menu_, &QMenu::close);
            control_ = widget_ = b;
        }
        break;
    }
    case RibbonItemKind::Separator: {
        auto* l = new QLabel(caption, host);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        control_ = widget_ = l;
        break;
    }
    }
    widget_->setObjectName(name_);
    connect(action_, &QAction::changed, this, &RibbonItem::Sync);
    // The action may have been hidden or disabled before the connection was made, so its state is
    // applied once now.
    Sync();
}

// An entry of a sub-menu lives in its menu through a holder action, which
// the menu shows exactly when the entry is shown and linked into the
// sub-menu that opened the menu (two sub-menus may share one menu, each
// offering some of its entries).
void RibbonItem::BuildEntry(const QString& caption)
{
    QMenu* menu = parent_->menu_;
    // The holder has to exist before Build runs, because the Sync at the end of Build already
    // reaches it through UpdateHolder.
    holder_ = new QWidgetAction(menu);
    holder_->setObjectName(name_);
    holder_->setText(caption);
    // No host is given, since setDefaultWidget hands the finished widget to the holder.
    Build(caption, nullptr);
    holder_->setDefaultWidget(widget_);
    menu->addAction(holder_);
    UpdateHolder();
}

void RibbonItem::UpdateHolder()
{
    // Until a sub-menu has opened the menu there is no opener noted, and the sub-menu that owns
    // the entry stands in for it.
    const auto* opener = qobject_cast<RibbonItem*>(parent_->menu_->property("opener").value<QObject*>());
    holder_->setVisible(action_->isVisible() && IsLinkedInto(opener ? opener : parent_));
}

// Runs on each change of the action. An entry is shown or hidden through its holder, so that the
// menu closes the gap; a control in a group is shown or hidden itself and keeps its room.
void RibbonItem::Sync()
{
    if (parent_)
        UpdateHolder();
    else
        widget_->setVisible(action_->isVisible());
    widget_->setEnabled(action_->isEnabled());
}

void RibbonItem::OpenMenu()
{
    if (!menu_)
        return;
    // The opener must be noted before popup, because the handlers of aboutToShow read it to choose
    // the entries.
    menu_->setProperty("opener", QVariant::fromValue<QObject*>(this));
    const QWidget* b = Button();
    menu_->popup(b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
}

// A shared menu has one such connection for each sub-menu using it. All of them run when it opens,
// and the test inside lets only the opener go on.
void RibbonItem::WatchOpening()
{
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        // Sub-menus note who opened their menu; a drop-down button's menu is
        // its own.
        const QObject* opener = menu_->property("opener").value<QObject*>();
        // With an opener noted, only that item passes. Without one, only the item whose own button
        // is the menu's parent does.
        if (opener ? opener != this : menu_->parent() != widget_)
            return;
        // The entries this opener links are put in place before they show.
        const RibbonItem* owner = shareSource_ ? shareSource_ : this;
        // A borrowing sub-menu has no entries of its own, so those of the menu's owner are
        // refreshed.
        for (RibbonItem* entry : owner->entries_)
            entry->UpdateHolder();
        // Comes before the menu appears, so a listener can still show, hide or disable entries
        // through their actions.
        emit Opening();
    });
}

// Each bit of links_ stands for one sub-menu using the menu: bit 0 for the owner, bit shareIndex_
// for a borrower. With index 1 for the borrower, links 1 shows the entry in the owner only, 2 in
// the borrower only, 3 in both.
bool RibbonItem::IsLinkedInto(const RibbonItem* subMenu) const
{
    if (!parent_ || !subMenu)
        return false;
    // 32 stands for "not related" and is caught before the shift, which is undefined for a 32-bit
    // number at that distance.
    unsigned index = 32;
    if (subMenu == parent_)
        index = 0;
    else if (subMenu->shareSource_ == parent_)
        index = subMenu->shareIndex_;
    return index < 32 && (links_ & (1u << index)) != 0;
}

// Lets this sub-menu open the menu of another one. Both must be sub-menus and neither may borrow
// already, so sharing never forms a chain. A refusal is logged and changes nothing.
void RibbonItem::ShareMenuOf(RibbonItem* source)
{
    if (kind_ != RibbonItemKind::SubMenu || !source || source == this || source->kind_ != RibbonItemKind::SubMenu ||
        source->shareSource_ || shareSource_) {
        ZapiszBladPowloki("Wstążka: \"" + name_.toStdString() + "\" nie może dzielić menu");
        return;
    }
    // Deletes the empty menu made in Build, and with it the connection from WatchOpening. Call
    // this before adding entries here, since their holders belong to the menu being deleted.
    delete menu_;
    // Both items point to one menu from here on. Its window flags are passed along below because
    // setParent without them would turn the pop-up into an ordinary child widget.
    menu_ = source->menu_;
    // The menu leaves the source's button: a hidden opener is a disabled
    // one, and the menu would be disabled for the other opener too.
    if (QWidget* host = source->widget_ ? source->widget_->parentWidget() : nullptr)
        menu_->setParent(host, menu_->windowFlags());
    shareSource_ = source;
    shareIndex_ = 1;
    // Connects again, this time to the shared menu, so that this item also emits Opening when it
    // is the opener.
    WatchOpening();
}

// Entries belong to the sub-menu that owns the menu. A borrower is refused, and its entries are
// added to the owner with the matching bit in links; a sub-menu inside a sub-menu is refused too.
// Returns null on refusal or when the name is empty or taken.
RibbonItem* RibbonItem::AddEntry(RibbonItemKind kind, const QString& name, const QString& caption, QAction* action,
                                 unsigned links)
{
    if (kind_ != RibbonItemKind::SubMenu || shareSource_ || kind == RibbonItemKind::SubMenu) {
        ZapiszBladPowloki("Wstążka: element \"" + name.toStdString() + "\" nie może należeć do \"" +
                          name_.toStdString() + "\"");
        return nullptr;
    }
    if (!ribbon_->Register(name, "element", !ribbon_->itemsByName_.contains(name)))
        return nullptr;
    auto* item = new RibbonItem(ribbon_, group_, this, kind, name, caption, action);
    // Must precede BuildEntry, which already decides from the links whether the entry shows.
    item->links_ = links;
    item->BuildEntry(caption);
    entries_.push_back(item);
    ribbon_->itemsByName_.insert(name, item);
    return item;
}

// ---------------------------------------------------------------------------

RibbonGroup::RibbonGroup(Ribbon* ribbon, RibbonTab* tab, const QString& name, const QString& caption)
    : QFrame(tab->Page()), ribbon_(ribbon), tab_(tab), name_(name)
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 1);
    layout->setSpacing(1);
    columns_ = new QHBoxLayout;
    columns_->setSpacing(2);
    // The stretch gives the spare height to the controls and leaves the caption at the bottom
    // edge.
    layout->addLayout(columns_, 1);
    caption_ = new QLabel(caption, this);
    caption_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption_);
    KeepRoomWhenHidden(this);
}

QString RibbonGroup::Caption() const { return caption_->text(); }

// shown_ keeps what was asked for. Qt's isVisible would not do, since it is also false while the
// group's tab is not in front.
void RibbonGroup::SetShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    setVisible(shown);
}

// False for a group without items. It only answers; hiding the group is left to the caller through
// SetShown.
bool RibbonGroup::HasShownItem() const
{
    return std::any_of(items_.begin(), items_.end(), [](const RibbonItem* i) { return i->IsShown(); });
}

// Gives the column for the next small control and opens a new one when there is none or the last
// has three. Five small controls in a row make columns of three and two.
QVBoxLayout* RibbonGroup::FreeColumn()
{
    if (!smallColumn_ || smallInColumn_ == kSmallRows) {
        smallColumn_ = new QVBoxLayout;
        smallColumn_->setSpacing(1);
        // This stretch stays last in the column and pushes the controls to the top.
        smallColumn_->addStretch(1);
        columns_->addLayout(smallColumn_);
        smallInColumn_ = 0;
    }
    return smallColumn_;
}

RibbonItem* RibbonGroup::AddItem(RibbonItemKind kind, const QString& name, const QString& caption, QAction* action)
{
    if (!ribbon_->Register(name, "element", !ribbon_->itemsByName_.contains(name)))
        return nullptr;
    auto* item = new RibbonItem(ribbon_, this, nullptr, kind, name, caption, action);
    item->Build(caption, this);
    KeepRoomWhenHidden(item->Widget());
    if (IsLarge(kind)) {
        columns_->addWidget(item->Widget());
        // Ends the current column, so a later small control stands to the right of the large one
        // and the order of adding is kept: small, small, large, small gives three columns.
        smallColumn_ = nullptr;
    } else {
        QVBoxLayout* column = FreeColumn();
        // Inserts before the stretch at the column's end.
        column->insertWidget(column->count() - 1, item->Widget());
        ++smallInColumn_;
    }
    items_.push_back(item);
    ribbon_->itemsByName_.insert(name, item);
    return item;
}

// Takes controls placed directly in this group; an entry of a sub-menu is not in items_ and is
// ignored.
void RibbonGroup::RemoveItem(RibbonItem* item)
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    // Comes before the deletes, because it reads the item's name and its entries.
    ribbon_->Unregister(item);
    delete item->Widget();
    delete item;
}

// ---------------------------------------------------------------------------

RibbonTab::RibbonTab(Ribbon* ribbon, const QString& name, const QString& caption)
    : QObject(ribbon), ribbon_(ribbon), name_(name), caption_(caption), page_(new QWidget)
{
    setObjectName(name);
    page_->setObjectName(name);
    layout_ = new QHBoxLayout(page_);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(3);
    // The stretch keeps the groups at the left; AddGroup inserts each new one just before it.
    layout_->addStretch(1);
}

// Counts hidden tabs too. The result serves as the tab bar's index because InsertTab and RemoveTab
// change both lists at the same place.
int RibbonTab::Index() const
{
    const auto& tabs = ribbon_->tabs_;
    return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void RibbonTab::SetShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    // A hidden tab keeps its index in the bar, so tabs_ and the bar stay in step.
    ribbon_->tabBar_->setTabVisible(Index(), shown);
}

RibbonGroup* RibbonTab::AddGroup(const QString& name, const QString& caption)
{
    // Group names are unique across the whole ribbon, not just within a tab.
    if (!ribbon_->Register(name, "grupa", !ribbon_->groupsByName_.contains(name)))
        return nullptr;
    auto* group = new RibbonGroup(ribbon_, this, name, caption);
    layout_->insertWidget(layout_->count() - 1, group);
    groups_.push_back(group);
    ribbon_->groupsByName_.insert(name, group);
    return group;
}

void RibbonTab::RemoveGroup(RibbonGroup* group)
{
    const auto it = std::find(groups_.begin(), groups_.end(), group);
    if (it == groups_.end())
        return;
    groups_.erase(it);
    // Removes the names of the group, its items and their entries while the objects can still be
    // read.
    ribbon_->Unregister(group);
    delete group;
}

// ---------------------------------------------------------------------------

Ribbon::Ribbon(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar(this)), pages_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabBar_->setDrawBase(true);
    tabBar_->setExpanding(false);
    layout->addWidget(tabBar_);
    layout->addWidget(pages_);
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 once the last tab is gone. The page then stays as it is, and listeners
        // get a null tab.
        RibbonTab* tab = TabAt(index);
        if (tab)
            pages_->setCurrentWidget(tab->Page());
        emit ActiveTabChanged(tab);
    });
}

Ribbon::~Ribbon() = default;

// Checks a name and logs an empty or taken one, but stores nothing. The caller enters the object
// in its map once it exists.
bool Ribbon::Register(const QString& name, const char* kind, bool free)
{
    if (name.isEmpty() || !free) {
        ZapiszBladPowloki(std::string("Wstążka: ") + kind + " \"" + name.toStdString() +
                          (name.isEmpty() ? "\" bez nazwy" : "\" już istnieje"));
        return false;
    }
    return true;
}

// Entries of a sub-menu go first, so their names are free again as well.
void Ribbon::Unregister(RibbonItem* item)
{
    for (RibbonItem* entry : item->Entries())
        Unregister(entry);
    itemsByName_.remove(item->Name());
}

void Ribbon::Unregister(RibbonGroup* group)
{
    for (RibbonItem* item : group->Items())
        Unregister(item);
    groupsByName_.remove(group->Name());
}

RibbonTab* Ribbon::AddTab(const QString& name, const QString& caption) { return InsertTab(TabCount(), name, caption); }

RibbonTab* Ribbon::InsertTab(int index, const QString& name, const QString& caption)
{
    if (!Register(name, "zakładka", !tabsByName_.contains(name)))
        return nullptr;
    // Out-of-range positions go to the nearest end: with three tabs, -1 becomes 0 and 99 becomes
    // 3.
    index = std::clamp(index, 0, TabCount());
    auto* tab = new RibbonTab(this, name, caption);
    tabs_.insert(tabs_.begin() + index, tab);
    tabsByName_.insert(name, tab);
    // Pages are appended whatever the tab's position, so the two orders can differ; that is why
    // pages are switched by widget and not by index.
    pages_->addWidget(tab->Page());
    // Comes last, since adding the first tab makes the bar report a current tab at once, and the
    // handler needs tabs_ and the page in place.
    tabBar_->insertTab(index, caption);
    return tab;
}

void Ribbon::RemoveTab(RibbonTab* tab)
{
    const auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end())
        return;
    const int index = static_cast<int>(it - tabs_.begin());
    for (RibbonGroup* group : tab->Groups())
        Unregister(group);
    tabsByName_.remove(tab->Name());
    // The list is shortened before the bar, because removeTab may report a new current index at
    // once, and that index counts the remaining tabs.
    tabs_.erase(it);
    tabBar_->removeTab(index);
    // The groups are children of the page and go with it. By now the bar has already moved to
    // another tab if one is left.
    delete tab->Page();
    delete tab;
}

RibbonTab* Ribbon::TabAt(int index) const
{
    return index >= 0 && index < TabCount() ? tabs_[std::size_t(index)] : nullptr;
}

// Null when there is no tab or when the bar's current tab has been hidden.
RibbonTab* Ribbon::ActiveTab() const
{
    RibbonTab* tab = TabAt(tabBar_->currentIndex());
    return tab && tab->IsShown() ? tab : nullptr;
}

// A null or hidden tab is ignored and the current one stays.
void Ribbon::SetActiveTab(RibbonTab* tab)
{
    if (tab && tab->IsShown())
        tabBar_->setCurrentIndex(tab->Index());
}

// isHidden is true only when the pages were hidden themselves, so a ribbon whose window is not
// shown yet does not count as minimized.
bool Ribbon::IsMinimized() const { return pages_->isHidden(); }

void Ribbon::SetMinimized(bool minimized) { pages_->setVisible(!minimized); }

// The caller owns the menu when parent is null, as contextMenuEvent does.
QMenu* Ribbon::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The text is read now, so the localisation applied at start shows.
    QAction* minimize = menu->addAction(QString::fromStdString(TekstZasobu("RibbonMinimize")));
    minimize->setObjectName("RibbonMinimize");
    minimize->setCheckable(true);
    // Set before the connection is made, so that showing the present state does not call
    // SetMinimized.
    minimize->setChecked(IsMinimized());
    connect(minimize, &QAction::toggled, this, &Ribbon::SetMinimized);
    return menu;
}

void Ribbon::contextMenuEvent(QContextMenuEvent* event)
{
    // exec waits until the menu closes, so the menu can be deleted at the end of this function.
    std::unique_ptr<QMenu> menu(CreateContextMenu(nullptr));
    menu->exec(event->globalPos());
}

// Locks may be nested: the first stops repainting and the last one to go resumes it, so an inner
// lock does not cause a repaint in the middle of a larger change. The ribbon must outlive the
// lock, which keeps a reference to it.
Ribbon::RedrawLock::RedrawLock(Ribbon& ribbon) : ribbon_(ribbon)
{
    if (ribbon_.redrawLocks_++ == 0)
        ribbon_.setUpdatesEnabled(false);
}

Ribbon::RedrawLock::~RedrawLock()
{
    // Turning updates on again makes Qt repaint the ribbon, so the changes made under the lock
    // appear together.
    if (--ribbon_.redrawLocks_ == 0)
        ribbon_.setUpdatesEnabled(true);
}
