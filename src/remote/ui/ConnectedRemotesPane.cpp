#include "remote/ui/ConnectedRemotesPane.h"

#include "design/PaneShell.h"
#include "remote/RemoteServerService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qrencode.h>

namespace vsp::remote {

namespace {

const QString assetsFailureText =
    QStringLiteral("Unable to download or verify web remote assets from the remote server. Please check your "
                   "internet connection and try again.");

// Every text that comes from the network or the user is shown as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont monospace() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// A button's text without mnemonics: every "&" shows as itself.
QString buttonText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

void copyToClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

} // namespace

QImage connectionQrImage(const QString& payload, int size, int margin)
{
    const QByteArray data = payload.toUtf8();
    QRcode* code = QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_L);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int scale = std::max(1, (size - 2 * margin) / modules);
    const int side = modules * scale + 2 * margin;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->data[y * modules + x] & 1) {
                painter.fillRect(margin + x * scale, margin + y * scale, scale, scale, Qt::black);
            }
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}

ConnectedRemotesPane::ConnectedRemotesPane(RemoteServerService& service, QWidget* parent)
    : QWidget(parent)
    , service_(service)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);

    // Server card.
    auto* server = new QFrame();
    server->setFrameShape(QFrame::StyledPanel);
    auto* serverColumn = new QVBoxLayout(server);
    auto* top = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* title = plainLabel(QStringLiteral("Local Remote Server"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    status_ = plainLabel(QString());
    titles->addWidget(status_);
    top->addLayout(titles, 1);
    switch_ = new QCheckBox();
    switch_->setObjectName(QStringLiteral("serverSwitch"));
    switch_->setAccessibleName(QStringLiteral("Remote server"));
    top->addWidget(switch_);
    serverColumn->addLayout(top);

    auto* nameRow = new QHBoxLayout();
    auto* nameColumn = new QVBoxLayout();
    nameColumn->addWidget(plainLabel(QStringLiteral("Server Display Name")));
    name_ = plainLabel(QString());
    name_->setObjectName(QStringLiteral("serverName"));
    nameColumn->addWidget(name_);
    nameRow->addLayout(nameColumn, 1);
    auto* edit = new QPushButton(QStringLiteral("Edit"));
    nameRow->addWidget(edit);
    serverColumn->addLayout(nameRow);

    sync_ = plainLabel(QString());
    serverColumn->addWidget(sync_);

    running_ = new QWidget();
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    address_ = new QPushButton();
    address_->setObjectName(QStringLiteral("serverAddress"));
    address_->setFont(monospace());
    address_->setToolTip(QStringLiteral("Copy the server address"));
    runningColumn->addWidget(address_);
    auto* qr = new QPushButton(QStringLiteral("Show QR Code"));
    runningColumn->addWidget(qr);
    serverColumn->addWidget(running_);

    failure_ = plainLabel(QString());
    failure_->setWordWrap(true);
    failure_->setStyleSheet(QStringLiteral("color: #ef4444;"));
    serverColumn->addWidget(failure_);
    column->addWidget(server);

    // Devices card.
    auto* devices = new QFrame();
    devices->setFrameShape(QFrame::StyledPanel);
    auto* devicesColumn = new QVBoxLayout(devices);
    devicesHeader_ = plainLabel(QString());
    devicesHeader_->setFont(bold);
    devicesColumn->addWidget(devicesHeader_);
    empty_ = plainLabel(
        QStringLiteral("No remote devices connected\nStart the server and scan the QR code from the "
                       "VSP Remote mobile app to connect."));
    empty_->setWordWrap(true);
    devicesColumn->addWidget(empty_);
    auto* list = new QWidget();
    devices_ = new QVBoxLayout(list);
    devices_->setContentsMargins(0, 0, 0, 0);
    devices_->setSpacing(10);
    devicesColumn->addWidget(list);
    column->addWidget(devices);
    column->addStretch(1);

    auto* shell = new design::PaneShell(design::PaneShellOptions{
        .title = QStringLiteral("Connected Remotes"), .child = body, .scrollable = true});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);

    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) {
            return;
        }
        if (on) {
            QPointer<ConnectedRemotesPane> self(this);
            service_.startServer([self](bool ok) {
                if (!ok && self) {
                    QDialog* dialog = new QDialog(self);
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    dialog->setWindowTitle(QStringLiteral("Failed to Start Remote Server"));
                    auto* layout = new QVBoxLayout(dialog);
                    const QString error = self->service_.lastError.peek();
                    auto* text = plainLabel(error.isEmpty() ? assetsFailureText : error);
                    text->setWordWrap(true);
                    layout->addWidget(text);
                    auto* close = new QPushButton(QStringLiteral("Close"));
                    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
                    layout->addWidget(close);
                    dialog->setMaximumWidth(420);
                    dialog->open();
                }
            });
        } else {
            service_.stopServer();
        }
    });
    connect(edit, &QPushButton::clicked, this, [this] { showNameDialog(); });
    connect(qr, &QPushButton::clicked, this, [this] { showQrDialog(); });
    connect(address_, &QPushButton::clicked, this, [this] {
        copyToClipboard(
            QStringLiteral("http://%1:%2").arg(service_.primaryIp.peek()).arg(service_.serverPort.peek()));
    });

    watcher_ = reactive::effect([this] {
        (void)service_.phase.get();
        (void)service_.lastError.get();
        (void)service_.serverName.get();
        (void)service_.clients.get();
        (void)service_.isSyncingAssets.get();
        (void)service_.serverPort.get();
        (void)service_.primaryIp.get();
        reactive::untracked([this] { rebuild(); });
    });
}

void ConnectedRemotesPane::rebuild()
{
    const RemoteServerPhase phase = service_.phase.peek();
    updating_ = true;
    switch_->setChecked(phase == RemoteServerPhase::Running || phase == RemoteServerPhase::Starting);
    updating_ = false;
    switch (phase) {
    case RemoteServerPhase::Running:
        status_->setText(QStringLiteral("Server is active"));
        status_->setStyleSheet(QStringLiteral("color: #10b981;"));
        break;
    case RemoteServerPhase::Starting:
        status_->setText(QStringLiteral("Port: %1").arg(service_.serverPort.peek()));
        status_->setStyleSheet(QStringLiteral("color: #3b82f6;"));
        break;
    case RemoteServerPhase::Failed:
        status_->setText(QStringLiteral("Failed to Start Remote Server"));
        status_->setStyleSheet(QStringLiteral("color: #ef4444;"));
        break;
    default:
        status_->setText(QStringLiteral("Server is offline"));
        status_->setStyleSheet(QStringLiteral("color: #8a8a96;"));
        break;
    }
    name_->setText(service_.serverName.peek());
    sync_->setText(service_.isSyncingAssets.peek() ? QStringLiteral("Refreshing...") : QString());
    sync_->setVisible(service_.isSyncingAssets.peek());
    running_->setVisible(phase == RemoteServerPhase::Running);
    address_->setText(buttonText(
        QStringLiteral("http://%1:%2").arg(service_.primaryIp.peek()).arg(service_.serverPort.peek())));
    failure_->setVisible(phase == RemoteServerPhase::Failed);
    failure_->setText(service_.lastError.peek().isEmpty() ? assetsFailureText : service_.lastError.peek());

    const std::vector<RemoteClientInfo>& clients = service_.clients.peek();
    devicesHeader_->setText(
        QStringLiteral("Active Devices (%1)").arg(clients.size()) +
        (clients.empty() ? QString() : QStringLiteral("   %1 online").arg(clients.size())));
    empty_->setVisible(clients.empty());
    while (QLayoutItem* item = devices_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const RemoteClientInfo& client : clients) {
        auto* entry = new QFrame();
        entry->setObjectName(QStringLiteral("device"));
        entry->setProperty("clientId", client.id);
        entry->setFrameShape(QFrame::StyledPanel);
        const bool controller = client.role == RemoteRole::Controller;
        entry->setStyleSheet(
            controller ? QStringLiteral("QFrame#device { border: 1px solid #3b82f6; border-radius: 6px; }")
                       : QStringLiteral("QFrame#device { border: 1px solid #44444f; border-radius: 6px; }"));
        auto* layout = new QVBoxLayout(entry);
        auto* first = new QHBoxLayout();
        const bool web = client.platform.toLower().contains(QStringLiteral("web"));
        first->addWidget(plainLabel(web ? QStringLiteral("\u25A3") : QStringLiteral("\u25AF")));
        auto* name = plainLabel(client.name);
        name->setObjectName(QStringLiteral("deviceName"));
        QFont semibold = name->font();
        semibold.setWeight(QFont::DemiBold);
        name->setFont(semibold);
        first->addWidget(name, 1);
        auto* disconnect = new QPushButton(QStringLiteral("Disconnect"));
        disconnect->setObjectName(QStringLiteral("disconnect"));
        const QString id = client.id;
        connect(disconnect, &QPushButton::clicked, this, [this, id] { service_.disconnectClient(id); });
        first->addWidget(disconnect);
        layout->addLayout(first);
        if (client.ipAddress) {
            auto* address = plainLabel(*client.ipAddress);
            address->setFont(monospace());
            layout->addWidget(address);
        }
        auto* roleRow = new QHBoxLayout();
        roleRow->addWidget(plainLabel(QStringLiteral("Permission:")));
        auto* viewer = new QPushButton(QStringLiteral("Viewer"));
        auto* control = new QPushButton(QStringLiteral("Controller"));
        viewer->setObjectName(QStringLiteral("roleViewer"));
        control->setObjectName(QStringLiteral("roleController"));
        for (QPushButton* button : {viewer, control}) {
            button->setCheckable(true);
            button->setFixedHeight(28);
            roleRow->addWidget(button);
        }
        viewer->setChecked(!controller);
        control->setChecked(controller);
        control->setStyleSheet(QStringLiteral("QPushButton:checked { background: #10b981; color: white; }"));
        connect(viewer, &QPushButton::clicked, this,
                [this, id] { service_.updateClientRole(id, RemoteRole::Viewer); });
        connect(control, &QPushButton::clicked, this,
                [this, id] { service_.updateClientRole(id, RemoteRole::Controller); });
        roleRow->addStretch(1);
        layout->addLayout(roleRow);
        devices_->addWidget(entry);
    }
}

QWidget* ConnectedRemotesPane::showNameDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Edit Server Name"));
    dialog->setMaximumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = plainLabel(
        QStringLiteral("Choose a recognizable name for this display when remote devices connect."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* field = new QLineEdit(service_.serverName.peek());
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QStringLiteral("e.g. Main Sanctuary Display"));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox();
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    auto* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    layout->addWidget(buttons);
    auto accept = [this, dialog, field] {
        const QString name = field->text().trimmed();
        if (name.isEmpty()) {
            return;
        }
        service_.setServerName(name);
        dialog->close();
    };
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    connect(save, &QPushButton::clicked, dialog, accept);
    connect(field, &QLineEdit::returnPressed, dialog, accept);
    dialog->open();
    return dialog;
}

QWidget* ConnectedRemotesPane::showQrDialog()
{
    const QString payload = service_.qrConnectionPayload();
    const QString pin = service_.controllerPin.peek();
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Scan to Connect Remote"));
    dialog->setMaximumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    auto* subtitle = plainLabel(
        QStringLiteral("Scan this QR code with the Vesperline Remote app on the same Wi-Fi network."));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    auto* code = new QLabel();
    code->setObjectName(QStringLiteral("qrCode"));
    code->setPixmap(QPixmap::fromImage(connectionQrImage(payload)));
    code->setAlignment(Qt::AlignCenter);
    layout->addWidget(code);
    layout->addWidget(plainLabel(QStringLiteral("Direct Wi-Fi URL (Tap to Copy)")));
    auto* url = new QPushButton(buttonText(payload));
    url->setObjectName(QStringLiteral("qrPayload"));
    url->setFont(monospace());
    connect(url, &QPushButton::clicked, dialog, [payload] { copyToClipboard(payload); });
    layout->addWidget(url);
    if (!pin.isEmpty()) {
        layout->addWidget(plainLabel(QStringLiteral("Controller Pairing PIN (Viewers need no PIN)")));
        auto* pinButton = new QPushButton(pin);
        pinButton->setObjectName(QStringLiteral("pin"));
        QFont big = monospace();
        big.setPointSize(18);
        big.setBold(true);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        pinButton->setFont(big);
        connect(pinButton, &QPushButton::clicked, dialog, [pin] { copyToClipboard(pin); });
        layout->addWidget(pinButton);
    }
    auto* done = new QPushButton(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(done);
    dialog->open();
    return dialog;
}

QWidget* buildRemotePane(const QString& tabId)
{
    if (tabId != QStringLiteral("remotes")) {
        return nullptr;
    }
    return new ConnectedRemotesPane(remoteServerService());
}

} // namespace vsp::remote
