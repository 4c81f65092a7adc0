#pragma once

// The "remotes" tab: the LAN server's switch, name, address, pairing QR code and PIN, and the
// connected devices with their role and a way to disconnect them. It owns no data: it shows the
// remote service's values and every action is one call of that service.

#include "model/Reactive.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vsp::remote {

class RemoteServerService;

/// The QR code of `payload` (error correction L, smallest version that fits), black modules on
/// white with a `margin` px quiet zone, scaled to about `size` px. A null image when it cannot
/// be encoded.
QImage connectionQrImage(const QString& payload, int size = 200, int margin = 10);

class ConnectedRemotesPane : public QWidget {
    Q_OBJECT
public:
    explicit ConnectedRemotesPane(RemoteServerService& service, QWidget* parent = nullptr);

    /// The QR dialog with the payload and PIN of now (tests and the "Show QR Code" button).
    QWidget* showQrDialog();
    /// The name dialog, filled with the current name.
    QWidget* showNameDialog();

private:
    void rebuild();

    RemoteServerService& service_;
    QCheckBox* switch_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* sync_ = nullptr;
    QWidget* running_ = nullptr;
    QPushButton* address_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* devicesHeader_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* devices_ = nullptr;
    reactive::Effect watcher_;
    bool updating_ = false;
};

/// The left tab "remotes" over the process-wide service; null for every other tab.
QWidget* buildRemotePane(const QString& tabId);

} // namespace vsp::remote
