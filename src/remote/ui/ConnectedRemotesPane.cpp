/*
 * Shows the remote server in a pane: its switch, name, address and failures, and a row for each
 * connected device. The constructor builds the widgets once; effects on the service's values then
 * call rebuild() for the server card and scheduleDevices() for the rows. User actions go the other
 * way, into RemoteServerService, and the display follows when its values change. scheduleDevices()
 * spaces out the runs of syncDevices(), which adds, moves and removes DeviceEntry widgets to match
 * the client list. The dialogs read the service when opened.
 */
#include "remote/ui/ConnectedRemotesPane.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/EmptyStateView.h"
#include "design/Icon.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "design/Spinner.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "remote/RemoteServerService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <QVBoxLayout>
#include <qrencode.h>

namespace vsp::remote {

namespace {

// Stands in whenever a failed state carries an empty error text, both in the card and in the
// start-failure dialog.
const QString assetsFailureText =
    QStringLiteral("Unable to download or verify web remote assets from the remote server. Please check your "
                   "internet connection and try again.");
const QColor onlineGreen(0x10, 0xB9, 0x81);

QString pane(const char* id) { return QStringLiteral("connected_remotes_pane.") + QLatin1String(id); }

// Every text that comes from the network or the user is shown as plain text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The colour is resolved once, for the theme of this moment. A label does not follow a theme
// change by itself, so rebuild() and applyTheme() call this again.
void setTextColor(QLabel* label, const design::ThemeColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(design::currentTheme()));
    label->setPalette(palette);
}

// A rounded box in the theme's colours; its fill and border follow the theme.
class Box : public QWidget {
public:
    Box(design::ThemeColor fill, design::ThemeColor border, qreal radius, QWidget* parent = nullptr)
        : QWidget(parent)
        , fill_(std::move(fill))
        , border_(std::move(border))
        , radius_(radius)
    {
    }
    void setBorder(design::ThemeColor border)
    {
        border_ = std::move(border);
        update();
    }
    /// A soft shadow under the box; the box keeps room for it inside its margins.
    void setShadow(int room)
    {
        shadow_ = room;
        update();
    }

protected:
    // Colours are resolved at each paint, so after a theme change a repaint is enough.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& theme = design::currentTheme();
        // The shadow's room is taken from the widget's own area: with a room of 10, the painted
        // box is 20 pixels smaller in width and height than the widget. Content margins must
        // therefore be larger than the room, or the content would lie on the shadow.
        const QRectF box = QRectF(rect()).adjusted(shadow_, shadow_, -shadow_, -shadow_);
        if (shadow_ > 0) {
            design::paintSoftShadow(painter, box, radius_, QColor(0, 0, 0, 60), shadow_, QPointF(0, 2));
        }
        design::paintSurface(painter, box, radius_, fill_.resolve(theme),
                             border_.isSet() ? border_.resolve(theme) : QColor(Qt::transparent));
    }

private:
    int shadow_ = 0;
    design::ThemeColor fill_;
    design::ThemeColor border_;
    qreal radius_;
};

// The server's status mark: a dot, green with a soft glow while the server runs.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }
    void set(design::ThemeColor color, bool glow)
    {
        color_ = std::move(color);
        glow_ = glow;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = color_.resolve(design::currentTheme());
        const QPointF centre = QRectF(rect()).center();
        if (glow_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(design::withOpacity(color, 0.25));
            painter.drawEllipse(centre, 8, 8);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 5, 5);
    }

private:
    design::ThemeColor color_ = design::ColorRole::MutedForeground;
    bool glow_ = false;
};

// The server switch: a pill with a knob, in the primary colour while on. A check box underneath,
// so keyboard, accessibility and toggled() behave as for any check box.
class ServerSwitch : public QCheckBox {
public:
    explicit ServerSwitch(QWidget* parent = nullptr)
        : QCheckBox(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {38, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A plain check box reacts only over its indicator and label as the style lays them out; here
    // the whole pill must react, since paintEvent() draws its own shape.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = track.height() / 2;
        painter.setPen(hasFocus() ? QPen(theme.ring, 1.5) : QPen(Qt::NoPen));
        painter.setBrush(isChecked() ? theme.primary : theme.input);
        painter.drawRoundedRect(track, radius, radius);
        // At the hinted size of 38 by 20 the track is 37 by 19 and the knob 15 across; its left
        // edge sits at 2.5 when off and at 37.5 - 2 - 15 = 20.5 when on.
        const qreal knob = track.height() - 4;
        const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? theme.primaryForeground : theme.background);
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }
};

// A clickable box that shows a value with a copy mark.
design::AppButton* copyBox(QLabel* value, const QString& interactionId, std::function<void()> onPressed)
{
    // The label lies inside the button, so it must let the mouse through; otherwise it would take
    // the click meant for the button.
    value->setTextInteractionFlags(Qt::NoTextInteraction);
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    return new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                  .size = design::AppButtonSize::Md,
                                  .onPressed = std::move(onPressed),
                                  .child = value,
                                  .trailingIcon = design::icons::Clipboard,
                                  .expand = true,
                                  .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                  .interactionId = interactionId});
}

} // namespace

// One connected device. Made once per client id and updated in place when the worker reports a
// change, so a busy network never makes the pane rebuild what it already shows.
class DeviceEntry : public Box {
public:
    // Builds the row's widgets empty and lets showClient() fill them. The service is held by
    // reference in the handlers, so it must outlive the entry.
    DeviceEntry(RemoteServerService& service, const RemoteClientInfo& client, QWidget* parent = nullptr)
        : Box(design::ColorRole::Background, design::ColorRole::Border, 8, parent)
        , id_(client.id)
    {
        setObjectName(QStringLiteral("device"));
        setProperty("clientId", client.id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 8, 10);
        layout->setSpacing(6);
        auto* first = new QHBoxLayout();
        first->setSpacing(8);
        icon_ = new design::IconView(design::icons::Phone, 16, design::ColorRole::MutedForeground);
        first->addWidget(icon_);
        name_ = plainLabel(QString(), design::uiFont(13, 600));
        name_->setObjectName(QStringLiteral("deviceName"));
        first->addWidget(name_, 1);
        // The handlers keep their own copy of the id, as `client` refers to an element of the
        // caller's list that may be gone by the time of a click.
        const QString id = client.id;
        auto* disconnect =
            new design::AppIconButton({.icon = design::icons::Close,
                                       .onPressed = [&service, id] { service.disconnectClient(id); },
                                       .variant = design::AppButtonVariant::Ghost,
                                       .size = design::AppButtonSize::Xs,
                                       .tooltip = QStringLiteral("Disconnect"),
                                       .interactionId = pane("discnect_client.click")});
        disconnect->setObjectName(QStringLiteral("disconnect"));
        first->addWidget(disconnect);
        layout->addLayout(first);
        auto* roleRow = new QHBoxLayout();
        permission_ = plainLabel(QStringLiteral("Permission:"), design::uiFont(12));
        roleRow->addWidget(permission_);
        toggle_ = new design::SegmentedToggle<RemoteRole>(
            client.role,
            {{.value = RemoteRole::Viewer, .label = QStringLiteral("Viewer")},
             {.value = RemoteRole::Controller,
              .label = QStringLiteral("Controller"),
              .accentColor = onlineGreen}},
            [&service, id](const RemoteRole& role) {
                // The choice goes to the service under the client's id; the border follows when
                // the client list next reports the new role.
                design::reportInteraction(pane("segmented_toggle.change"));
                service.updateClientRole(id, role);
            },
            28);
        toggle_->setObjectName(QStringLiteral("roleToggle"));
        roleRow->addWidget(toggle_, 1);
        layout->addLayout(roleRow);
        // Comes last because it writes to the icon, name and toggle made above; shown_ is still
        // empty, so nothing is skipped.
        showClient(client);
    }

    const QString& id() const { return id_; }

    /// Shows `client` (same id), touching only what differs from what is shown.
    void showClient(const RemoteClientInfo& client)
    {
        // An unchanged client costs one comparison, which matters because syncDevices() passes the
        // existing rows through here on each run.
        if (shown_ && *shown_ == client) {
            return;
        }
        const bool controller = client.role == RemoteRole::Controller;
        setBorder(controller ? design::ThemeColor(design::ColorRole::Primary)
                             : design::ThemeColor(design::ColorRole::Border));
        const bool web = client.platform.toLower().contains(QStringLiteral("web"));
        icon_->setIcon(web ? design::icons::Globe : design::icons::Phone);
        icon_->setObjectName(web ? QStringLiteral("browserIcon") : QStringLiteral("deviceIcon"));
        if (name_->text() != client.name) {
            name_->setText(client.name);
        }
        // The address line exists only while the client has an address.
        if (client.ipAddress && !address_) {
            address_ = plainLabel(*client.ipAddress, design::monoFont(11));
            address_->setObjectName(QStringLiteral("deviceAddress"));
            // Index 1 lies between the name row at 0 and the permission row, which moves down to
            // 2.
            static_cast<QVBoxLayout*>(layout())->insertWidget(1, address_);
        } else if (!client.ipAddress && address_) {
            // Deleting the label also takes it out of the layout. The pointer must be cleared,
            // since applyTheme() and the next call test it.
            delete address_;
            address_ = nullptr;
        } else if (address_ && address_->text() != *client.ipAddress) {
            address_->setText(*client.ipAddress);
        }
        if (toggle_->value() != client.role) {
            toggle_->setValue(client.role);
        }
        shown_ = client;
        // Needed here too: an address label made just now has no theme colour yet.
        applyTheme();
    }

    void applyTheme()
    {
        if (address_) {
            setTextColor(address_, design::ColorRole::MutedForeground);
        }
        setTextColor(permission_, design::ColorRole::MutedForeground);
        update();
    }

private:
    QString id_;
    std::optional<RemoteClientInfo> shown_;
    design::IconView* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* permission_ = nullptr;
    design::SegmentedToggle<RemoteRole>* toggle_ = nullptr;
};

// Draws the QR code of `payload` as black squares on white, with a margin on all sides. `size` is
// a target, not a guarantee: modules are whole pixels, so the image often comes out a little
// smaller, and it grows beyond `size` when even one pixel per module does not fit. Returns a null
// image when the code cannot be made.
QImage connectionQrImage(const QString& payload, int size, int margin)
{
    const QByteArray data = payload.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the text at the given
    // error-correction level; L is the lowest level and leaves the most room for data.
    QRcode* code = QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_L);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    // For example, size 240, margin 10 and 29 modules give 220 / 29, rounded down to 7, and a side
    // of 29 * 7 + 20 = 223. A fractional scale would make the squares uneven.
    const int scale = std::max(1, (size - 2 * margin) / modules);
    const int side = modules * scale + 2 * margin;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Each byte describes one module, row by row; its lowest bit is set for a dark one,
            // and the other bits are the library's own marks.
            if (code->data[y * modules + x] & 1) {
                painter.fillRect(margin + x * scale, margin + y * scale, scale, scale, Qt::black);
            }
        }
    }
    // Painting must have ended before the image is handed out.
    painter.end();
    QRcode_free(code);
    return image;
}

// Builds the lasting widgets once, then wires the switch and the effects. The effects come last
// because rebuild() and syncDevices() write to the widgets made here. `service` is kept by
// reference and must outlive the pane.
ConnectedRemotesPane::ConnectedRemotesPane(RemoteServerService& service, QWidget* parent)
    : QWidget(parent)
    , service_(service)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);

    // Server card.
    auto* server = new Box(design::ColorRole::Card, design::ColorRole::Border, 10);
    auto* serverColumn = new QVBoxLayout(server);
    serverColumn->setContentsMargins(14, 14, 14, 14);
    serverColumn->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    // A holder of fixed size whose one child rebuild() swaps between spinner and dot, so the title
    // beside it does not shift.
    auto* mark = new QWidget();
    mark->setFixedSize(18, 18);
    auto* markLayout = new QHBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    statusMark_ = mark;
    top->addWidget(mark, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("Local Remote Server"), design::uiFont(13, 600)));
    status_ = plainLabel(QString(), design::uiFont(11, 500));
    status_->setObjectName(QStringLiteral("serverStatus"));
    titles->addWidget(status_);
    top->addLayout(titles, 1);
    switch_ = new ServerSwitch();
    switch_->setObjectName(QStringLiteral("serverSwitch"));
    switch_->setAccessibleName(QStringLiteral("Remote server"));
    switch_->setToolTip(QStringLiteral("Start or stop the remote server"));
    top->addWidget(switch_, 0, Qt::AlignVCenter);
    serverColumn->addLayout(top);

    auto* nameBox = new Box(design::ThemeColor(design::ColorRole::Muted, 0.6), {}, 8);
    auto* nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(10, 8, 8, 8);
    auto* nameColumn = new QVBoxLayout();
    nameColumn->setSpacing(2);
    auto* caption = plainLabel(QStringLiteral("Server Display Name"), design::uiFont(11, 500));
    // The caption has no member of its own; rebuild() finds it by this object name to recolour it.
    caption->setObjectName(QStringLiteral("mutedCaption"));
    nameColumn->addWidget(caption);
    name_ = new design::ElidedLabel(QString(), design::uiFont(13, 500));
    name_->setObjectName(QStringLiteral("serverName"));
    nameColumn->addWidget(name_);
    nameRow->addLayout(nameColumn, 1);
    auto* edit = new design::AppButton({.variant = design::AppButtonVariant::Ghost,
                                        .size = design::AppButtonSize::Xs,
                                        .onPressed = [this] { showNameDialog(); },
                                        .label = QStringLiteral("Edit"),
                                        .leadingIcon = design::icons::Pencil,
                                        .interactionId = pane("show_edit_server_name_dialog.click")});
    edit->setObjectName(QStringLiteral("editName"));
    nameRow->addWidget(edit, 0, Qt::AlignVCenter);
    serverColumn->addWidget(nameBox);

    sync_ = new QWidget();
    auto* syncRow = new QHBoxLayout(sync_);
    syncRow->setContentsMargins(0, 0, 0, 0);
    syncRow->setSpacing(6);
    syncSpinner_ = new design::Spinner(12, design::ColorRole::Primary);
    syncRow->addWidget(syncSpinner_);
    syncBadge_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Info);
    syncBadge_->setObjectName(QStringLiteral("syncBadge"));
    syncRow->addWidget(syncBadge_);
    syncRow->addStretch(1);
    serverColumn->addWidget(sync_);

    // Holds what makes sense only with a running server, so that rebuild() can show or hide it as
    // one.
    running_ = new QWidget();
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(8);
    address_ = plainLabel(QString(), design::monoFont(12));
    auto* addressBox = copyBox(address_, pane("copy_to_clipboard.click"), [this] {
        // Address and port are read at the click, so the copy matches the service's values at that
        // moment.
        copyToClipboard(
            QStringLiteral("http://%1:%2").arg(service_.primaryIp.peek()).arg(service_.serverPort.peek()),
            QStringLiteral("Server URL"));
    });
    addressBox->setObjectName(QStringLiteral("serverAddress"));
    addressBox->setToolTip(QStringLiteral("Copy the server address"));
    runningColumn->addWidget(addressBox);
    auto* qr = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                      .onPressed = [this] { showQrDialog(); },
                                      .label = QStringLiteral("Show QR Code"),
                                      .leadingIcon = design::icons::QrCode,
                                      .expand = true,
                                      .interactionId = pane("show_qr_code_dialog.click")});
    qr->setObjectName(QStringLiteral("showQr"));
    runningColumn->addWidget(qr);
    serverColumn->addWidget(running_);

    failure_ = new Box(design::ThemeColor(design::ColorRole::Destructive, 0.12),
                       design::ThemeColor(design::ColorRole::Destructive, 0.4), 8);
    auto* failureRow = new QHBoxLayout(failure_);
    failureRow->setContentsMargins(10, 8, 10, 8);
    failureRow->addWidget(
        new design::IconView(design::icons::Warning, 16, design::ColorRole::DestructiveText), 0,
        Qt::AlignTop);
    failureText_ = plainLabel(QString(), design::uiFont(12));
    failureText_->setObjectName(QStringLiteral("failureText"));
    failureText_->setWordWrap(true);
    failureRow->addWidget(failureText_, 1);
    serverColumn->addWidget(failure_);

    pairingClosed_ = new Box(design::ThemeColor(design::ColorRole::Destructive, 0.12),
                             design::ThemeColor(design::ColorRole::Destructive, 0.4), 8);
    pairingClosed_->setObjectName(QStringLiteral("pairingClosed"));
    auto* pairingRow = new QHBoxLayout(pairingClosed_);
    pairingRow->setContentsMargins(10, 8, 10, 8);
    pairingRow->addWidget(new design::IconView(design::icons::Warning, 16, design::ColorRole::DestructiveText), 0,
                          Qt::AlignTop);
    pairingClosedText_ = plainLabel(QStringLiteral("Pairing is closed: too many wrong PINs were tried. Show the "
                                                   "QR code to make a new PIN."),
                                    design::uiFont(12));
    pairingClosedText_->setObjectName(QStringLiteral("pairingClosedText"));
    pairingClosedText_->setWordWrap(true);
    pairingRow->addWidget(pairingClosedText_, 1);
    serverColumn->addWidget(pairingClosed_);
    column->addWidget(server);

    // Devices card.
    auto* devices = new Box(design::ColorRole::Card, design::ColorRole::Border, 10);
    auto* devicesColumn = new QVBoxLayout(devices);
    devicesColumn->setContentsMargins(14, 14, 14, 14);
    devicesColumn->setSpacing(10);
    auto* header = new QHBoxLayout();
    devicesHeader_ = plainLabel(QString(), design::uiFont(13, 600));
    devicesHeader_->setObjectName(QStringLiteral("devicesHeader"));
    header->addWidget(devicesHeader_, 1);
    online_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Success);
    online_->setObjectName(QStringLiteral("onlineBadge"));
    header->addWidget(online_);
    devicesColumn->addLayout(header);
    empty_ = new design::EmptyStateView(
        {.icon = design::icons::Phone,
         .title = QStringLiteral("No remote devices connected"),
         .message = QStringLiteral(
             "Start the server and scan the QR code from the VSP Remote mobile app to connect.")});
    empty_->setObjectName(QStringLiteral("noDevices"));
    devicesColumn->addWidget(empty_);
    // The rows get a container with nothing else in its layout, so a row's layout index equals its
    // place among the rows; syncDevices() relies on that.
    auto* list = new QWidget();
    devices_ = new QVBoxLayout(list);
    devices_->setContentsMargins(0, 0, 0, 0);
    devices_->setSpacing(10);
    devicesColumn->addWidget(list);
    column->addWidget(devices);
    column->addStretch(1);

    auto* shell = new design::PaneShell(design::PaneShellOptions{.title = QStringLiteral("Connected Remotes"),
                                                                 .icon = design::icons::Broadcast,
                                                                 .child = body,
                                                                 .scrollable = true});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);

    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        // rebuild() sets the switch to match the server, which emits toggled() whenever the
        // position changes. Without this check, showing the state would itself start or stop the
        // server.
        if (updating_) {
            return;
        }
        design::reportInteraction(pane("switch.change"));
        if (!on) {
            service_.stopServer();
            return;
        }
        // The result may arrive after the pane is gone, so the callback holds a guarded pointer.
        QPointer<ConnectedRemotesPane> self(this);
        service_.startServer([self](bool ok) {
            // A start the user ended with the switch is no failure to report.
            if (!ok && self &&
                std::holds_alternative<RemoteServerFailed>(self->service_.serverState().peek())) {
                self->showStartFailureDialog();
            }
        });
    });

    // The get() calls only subscribe this effect to the values that rebuild() shows; the values
    // themselves are read there with peek(). Running rebuild() untracked keeps the triggers to the
    // ones named here, so a value newly shown there must be added here too.
    watcher_ = reactive::effect([this] {
        (void)service_.serverState().get();
        (void)service_.assetSyncState().get();
        (void)service_.serverName.get();
        (void)service_.pairingClosed.get();
        (void)design::themeManager().tracked();
        reactive::untracked([this] { rebuild(); });
    });
    // The devices follow the client list on their own: a new list updates the entries in place,
    // the lists of a burst gathered into one.
    devicesTimer_ = new QTimer(this);
    // One shot per batch; scheduleDevices() and syncDevices() arm it again as needed. It must
    // exist before the effect below, which reaches it through scheduleDevices().
    devicesTimer_->setSingleShot(true);
    connect(devicesTimer_, &QTimer::timeout, this, [this] { syncDevices(); });
    devicesWatcher_ = reactive::effect([this] {
        (void)service_.clients.get();
        reactive::untracked([this] { scheduleDevices(); });
    });
    // A theme change leaves the client list as it was, so the rows are recoloured directly instead
    // of through syncDevices(), where showClient() would skip unchanged clients.
    themeWatcher_ = reactive::effect([this] {
        (void)design::themeManager().tracked();
        reactive::untracked([this] {
            for (DeviceEntry* entry : entries_) {
                entry->applyTheme();
            }
        });
    });
}

// Brings the server card into line with the service: switch, status mark, texts, sync line and the
// boxes shown only in some states. It writes to existing widgets, apart from the status mark,
// which is replaced on each run.
void ConnectedRemotesPane::rebuild()
{
    // A copy, so that `failed` and the later get_if pointer stay valid through the whole call even
    // if the service's state changes.
    const RemoteServerState state = service_.serverState().peek();
    const bool running = std::holds_alternative<RemoteServerRunning>(state);
    const bool starting = std::holds_alternative<RemoteServerStarting>(state);
    const auto* failed = std::get_if<RemoteServerFailed>(&state);

    // A server that is starting already shows as on. The flag mutes the toggled() handler for this
    // one call and must be cleared straight after, or the user's clicks would be ignored.
    updating_ = true;
    switch_->setChecked(running || starting);
    updating_ = false;

    // Status mark and line.
    delete statusMark_->layout()->takeAt(0);
    // Deleting the layout item leaves its widget alive as a child of the holder, so the old mark
    // has to be deleted as well. On the first run there is neither.
    qDeleteAll(statusMark_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (starting) {
        statusMark_->layout()->addWidget(new design::Spinner(14, design::ColorRole::Primary));
    } else {
        auto* dot = new StatusDot();
        dot->set(running  ? design::ThemeColor(onlineGreen)
                 : failed ? design::ThemeColor(design::ColorRole::Destructive)
                          : design::ThemeColor(design::ColorRole::MutedForeground),
                 running);
        statusMark_->layout()->addWidget(dot);
    }
    if (running) {
        status_->setText(QStringLiteral("Server is active"));
        setTextColor(status_, onlineGreen);
    } else if (starting) {
        status_->setText(QStringLiteral("Port: %1").arg(defaultRemoteServerPort));
        setTextColor(status_, design::ColorRole::Primary);
    } else if (failed) {
        status_->setText(QStringLiteral("Failed to Start Remote Server"));
        setTextColor(status_, design::ColorRole::DestructiveText);
    } else {
        status_->setText(QStringLiteral("Server is offline"));
        setTextColor(status_, design::ColorRole::MutedForeground);
    }
    for (auto* label : findChildren<QLabel*>(QStringLiteral("mutedCaption"))) {
        setTextColor(label, design::ColorRole::MutedForeground);
    }
    name_->setText(service_.serverName.peek());

    const AssetSyncState sync = service_.assetSyncState().peek();
    // A running sync shows spinner and badge, a failed one the badge alone with its error, and any
    // other state hides the line.
    if (std::holds_alternative<AssetSyncRunning>(sync)) {
        syncSpinner_->show();
        syncBadge_->setLabel(QStringLiteral("Refreshing..."));
        syncBadge_->setVariant(design::StatusBadgeVariant::Info);
        sync_->show();
    } else if (const auto* syncFailed = std::get_if<AssetSyncFailed>(&sync)) {
        syncSpinner_->hide();
        syncBadge_->setLabel(design::AppLocalizations::of(this).syncFailed(syncFailed->error));
        syncBadge_->setVariant(design::StatusBadgeVariant::Destructive);
        sync_->show();
    } else {
        sync_->hide();
    }

    running_->setVisible(running);
    if (const auto* r = std::get_if<RemoteServerRunning>(&state)) {
        address_->setText(QStringLiteral("http://%1:%2").arg(r->primaryIp).arg(r->port));
    }
    failure_->setVisible(failed != nullptr);
    if (failed) {
        failureText_->setText(failed->error.isEmpty() ? assetsFailureText : failed->error);
        setTextColor(failureText_, design::ColorRole::DestructiveText);
    }
    // The notice points to the QR dialog, whose button is visible only while the server runs, so
    // it is held back in other states.
    pairingClosed_->setVisible(running && service_.pairingClosed.peek());
    setTextColor(pairingClosedText_, design::ColorRole::DestructiveText);
}

// Gathers bursts of client lists: the first list is handled at once, later ones wait until
// kDevicesInterval has passed since the last run of syncDevices().
void ConnectedRemotesPane::scheduleDevices()
{
    if (!lastDevicesSync_.isValid()) {
        syncDevices();
        return;
    }
    // A run is already due, and it will read the newest list, so this change is covered.
    if (devicesTimer_->isActive()) {
        return;
    }
    // If the interval were 500 ms, a list 200 ms after the last run would wait 300 ms; one 800 ms
    // after it gets 0 and runs on a coming turn of the event loop.
    devicesTimer_->start(int(std::max<qint64>(0, kDevicesInterval - lastDevicesSync_.elapsed())));
}

// Matches the rows to the client list in three steps: remove rows whose client is gone, update or
// create the others, then arrange for another run if some clients are still waiting. It can stop
// part-way through a long list, since each run starts afresh from the current list and the rows
// that exist.
void ConnectedRemotesPane::syncDevices()
{
    lastDevicesSync_.start();
    const std::vector<RemoteClientInfo>& clients = service_.clients.peek();
    // The header and badge count all clients, also those whose row is not made yet.
    const int count = int(clients.size());
    devicesHeader_->setText(design::AppLocalizations::of(this).activeClientsCount(count));
    online_->setLabel(QStringLiteral("%1 online").arg(count));
    online_->setVisible(count > 0);
    empty_->setVisible(count == 0);

    std::map<QString, const RemoteClientInfo*> wanted;
    for (const RemoteClientInfo& client : clients) {
        wanted.emplace(client.id, &client);
    }
    // Gone clients are removed first, so that the positions counted below refer only to rows that
    // stay.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!wanted.contains((*it)->id())) {
            devices_->removeWidget(*it);
            delete *it;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    std::map<QString, DeviceEntry*> byId;
    for (DeviceEntry* entry : entries_) {
        byId.emplace(entry->id(), entry);
    }
    // New entries are made a few per event-loop turn: a hundred phones joining at once must not
    // hold the UI thread (the presenter console and the audience window) for one long stretch.
    // A device gets its row once it has stayed for an interval: a crowd's connections that come
    // and go at once then cost no widgets at all, and a phone shows a moment later.
    if (!clock_.isValid()) {
        clock_.start();
    }
    const qint64 now = clock_.elapsed();
    // Forgets clients that left before they got a row; one that comes back waits the full interval
    // again.
    std::erase_if(firstSeen_, [&](const auto& entry) { return !wanted.contains(entry.first); });
    int made = 0;
    int position = 0;
    bool more = false;
    bool staying = false;
    for (const RemoteClientInfo& client : clients) {
        DeviceEntry* entry = nullptr;
        if (const auto it = byId.find(client.id); it != byId.end()) {
            entry = it->second;
            entry->showClient(client);
        } else if (const qint64 since = firstSeen_.try_emplace(client.id, now).first->second;
                   now - since < kDevicesInterval) {
            // Skipped clients take no position, so the rows that are shown follow each other
            // without gaps.
            staying = true;
            continue;
        } else if (made < kEntriesPerTurn) {
            firstSeen_.erase(client.id);
            entry = new DeviceEntry(service_, client);
            entries_.push_back(entry);
            // A repeated id further down the list then finds this row instead of making a second.
            byId.emplace(client.id, entry);
            ++made;
        } else {
            more = true;
            continue;
        }
        // A new row has index -1 and is inserted; an existing one is moved only when out of place.
        // If the first of rows A, B and C was removed, B and C are already at 0 and 1 and stay
        // untouched.
        if (devices_->indexOf(entry) != position) {
            devices_->removeWidget(entry);
            devices_->insertWidget(position, entry);
        }
        ++position;
    }
    // Nothing else would bring a waiting client back here if the list stays the same. A timer
    // already running will do that job, and a client still too new on that run sets it again.
    if (staying && !devicesTimer_->isActive()) {
        devicesTimer_->start(kDevicesInterval);
    }
    // With a limit of 8, twenty clients past their wait would get rows in turns of 8, 8 and 4. The
    // flag keeps a single continuation queued even if other calls come in between, and the pane as
    // context drops it when the pane is deleted.
    if (more && !moreDevicesPending_) {
        moreDevicesPending_ = true;
        QTimer::singleShot(0, this, [this] {
            moreDevicesPending_ = false;
            syncDevices();
        });
    }
}

void ConnectedRemotesPane::copyToClipboard(const QString& text, const QString& label)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
    design::showAppToast(this, label + QStringLiteral(" copied to clipboard"),
                         {.variant = design::AppToastVariant::Success,
                          .icon = design::icons::CheckCircle,
                          .interactionId = pane("toast_dismiss.click")});
}

// Opens the dialog for the server's display name. Save and the Return key share one handler, which
// trims the text and ignores a blank name, leaving the dialog open. Returns what AppDialog::open()
// gives, which is checked for null before the field is focused.
design::AppDialog* ConnectedRemotesPane::showNameDialog()
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(design::makeParagraph(
        QStringLiteral("Choose a recognizable name for this display when remote devices connect."),
        design::uiFont(13), 1.4));
    auto* field = new QLineEdit(service_.serverName.peek());
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QStringLiteral("e.g. Main Sanctuary Display"));
    column->addWidget(field);

    auto* cancel = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                          .label = QStringLiteral("Cancel"),
                                          .interactionId = pane("of.click")});
    // No interaction id here: the press handler reports the click itself, and Return reports under
    // another id.
    auto* save = new design::AppButton({.label = QStringLiteral("Save")});
    save->setObjectName(QStringLiteral("save"));
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Edit Server Name"),
                                              .icon = design::icons::Pencil,
                                              .child = body,
                                              .actions = {cancel, save},
                                              .maxWidth = 400});
    // Handlers that close the dialog check this pointer, which turns null by itself once the shell
    // is deleted.
    QPointer<design::AppDialogShell> guard(shell);
    auto accept = [this, guard, field] {
        const QString name = field->text().trimmed();
        if (name.isEmpty() || !guard) {
            return;
        }
        service_.setServerName(name);
        guard->requestClose();
    };
    // Set only now because the handlers need the shell, which is built from these very buttons.
    cancel->setOnPressed([guard] {
        if (guard) {
            guard->requestClose();
        }
    });
    save->setOnPressed([accept] {
        design::reportInteraction(pane("trim.click"));
        accept();
    });
    connect(field, &QLineEdit::returnPressed, shell, [accept] {
        design::reportInteraction(pane("trim.submit"));
        accept();
    });
    design::AppDialog* dialog = design::AppDialog::open(this, shell);
    if (dialog) {
        field->setFocus();
        field->selectAll();
    }
    return dialog;
}

design::AppDialog* ConnectedRemotesPane::showStartFailureDialog()
{
    // The state may have moved on since the failure was reported; the general text is used then,
    // as well as for an empty error. The text is copied into `error`, so the dialog does not
    // change with the server.
    const auto* failed = std::get_if<RemoteServerFailed>(&service_.serverState().peek());
    const QString error = failed && !failed->error.isEmpty() ? failed->error : assetsFailureText;
    auto* close =
        new design::AppButton({.label = QStringLiteral("Close"), .interactionId = pane("of.click")});
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Failed to Start Remote Server"),
                                              .subtitle = error,
                                              .icon = design::icons::Warning,
                                              .iconColor = design::ColorRole::Destructive,
                                              .actions = {close},
                                              .maxWidth = 420});
    QPointer<design::AppDialogShell> guard(shell);
    close->setOnPressed([guard] {
        if (guard) {
            guard->requestClose();
        }
    });
    return design::AppDialog::open(this, shell);
}

// Opens the dialog with the QR code, the address and, if there is one, the controller PIN. The
// order at the top matters: first note whether pairing was closed, then reopen it, then read
// payload and PIN, so that the dialog shows the values in force after reopening.
design::AppDialog* ConnectedRemotesPane::showQrDialog()
{
    // Showing the PIN again is how the user reopens pairing after too many wrong PINs: with a new
    // one, so that whoever guessed at the old one starts from nothing.
    const bool renewed = service_.pairingClosed.peek();
    service_.reopenPairing();
    // Read once: the dialog keeps what it opened with, even when the server restarts.
    const QString payload = service_.qrConnectionPayload();
    const QString pin = service_.controllerPin.peek();

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // White in every theme, as the code needs a light ground around its dark squares to be read.
    auto* card = new Box(QColor(Qt::white), {}, 12);
    card->setShadow(10);
    auto* cardLayout = new QVBoxLayout(card);
    // Of the 18 pixels of margin, 10 lie under the shadow, which leaves 8 of white card around the
    // code image.
    cardLayout->setContentsMargins(18, 18, 18, 18);
    auto* code = new QLabel();
    code->setObjectName(QStringLiteral("qrCode"));
    code->setPixmap(QPixmap::fromImage(connectionQrImage(payload)));
    code->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(code);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto caption = [](const QString& text) {
        auto* label = plainLabel(text, design::uiFont(11, 500));
        setTextColor(label, design::ColorRole::MutedForeground);
        return label;
    };
    column->addWidget(caption(QStringLiteral("Direct Wi-Fi URL (Tap to Copy)")));
    auto* urlText = plainLabel(payload, design::monoFont(11));
    urlText->setWordWrap(true);
    // The payload is captured by value, so the copy equals the text shown even if the server's
    // address changes while the dialog is open.
    auto* url = copyBox(urlText, pane("copy_to_clipboard.click"),
                        [this, payload] { copyToClipboard(payload, QStringLiteral("Direct Wi-Fi URL")); });
    url->setObjectName(QStringLiteral("qrPayload"));
    url->setProperty("payload", payload);
    column->addWidget(url);
    // Without a PIN the whole section is left out, including the note about a renewed one.
    if (!pin.isEmpty()) {
        column->addWidget(caption(QStringLiteral("Controller Pairing PIN (Viewers need no PIN)")));
        QFont big = design::monoFont(18 * 4.0 / 3.0, 700);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        auto* pinText = plainLabel(pin, big);
        pinText->setObjectName(QStringLiteral("pinText"));
        auto* pinBox = copyBox(pinText, pane("copy_controller_pin.click"),
                               [this, pin] { copyToClipboard(pin, QStringLiteral("Controller PIN")); });
        pinBox->setObjectName(QStringLiteral("pin"));
        column->addWidget(pinBox);
        if (renewed) {
            auto* note = plainLabel(QStringLiteral("A new PIN was made after too many wrong attempts; the old "
                                                   "PIN no longer works. Pairing is open again."),
                                    design::uiFont(12));
            note->setObjectName(QStringLiteral("newPinNote"));
            note->setWordWrap(true);
            setTextColor(note, design::ColorRole::MutedForeground);
            column->addWidget(note);
        }
    }
    auto* done = new design::AppButton({.label = QStringLiteral("Done"), .interactionId = pane("of.click")});
    auto* shell = new design::AppDialogShell(
        {.title = QStringLiteral("Scan to Connect Remote"),
         .subtitle =
             QStringLiteral("Scan this QR code with the Vesperline Remote app on the same Wi-Fi network."),
         .icon = design::icons::QrCode,
         .child = body,
         .actions = {done},
         .maxWidth = 400});
    QPointer<design::AppDialogShell> guard(shell);
    done->setOnPressed([guard] {
        if (guard) {
            guard->requestClose();
        }
    });
    return design::AppDialog::open(this, shell);
}

// Factory for the pane of one tab: any id other than "remotes" gives null, which the caller must
// check for. The pane has no parent yet, so the caller must give it one or delete it.
QWidget* buildRemotePane(const QString& tabId)
{
    if (tabId != QStringLiteral("remotes")) {
        return nullptr;
    }
    return new ConnectedRemotesPane(remoteServerService());
}

} // namespace vsp::remote
