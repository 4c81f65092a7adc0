#pragma once

// The "remotes" tab: the LAN server's switch, name, address, pairing QR code and PIN, and the
// connected devices with their role and a way to disconnect them. It owns no data: it shows the
// remote service's values and every action is one call of that service.

#include "model/Reactive.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

class QCheckBox;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace vsp::design {
class AppDialog;
class ElidedLabel;
class EmptyStateView;
class StatusBadge;
} // namespace vsp::design

namespace vsp::remote {

class RemoteServerService;
class DeviceEntry;

/// The QR code of `payload` (error correction L, smallest version that fits), black modules on
/// white with a `margin` px quiet zone, scaled to about `size` px. A null image when it cannot
/// be encoded.
QImage connectionQrImage(const QString& payload, int size = 200, int margin = 10);

class ConnectedRemotesPane : public QWidget {
    Q_OBJECT
public:
    explicit ConnectedRemotesPane(RemoteServerService& service, QWidget* parent = nullptr);

    /// The QR dialog with the payload and PIN of now (the "Show QR Code" button).
    design::AppDialog* showQrDialog();
    /// The name dialog, filled with the current name (the "Edit" button).
    design::AppDialog* showNameDialog();
    /// The dialog after a start from the switch failed.
    design::AppDialog* showStartFailureDialog();

private:
    void rebuild();
    void scheduleDevices();
    void syncDevices();
    void copyToClipboard(const QString& text, const QString& label);

    RemoteServerService& service_;
    QWidget* statusMark_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* switch_ = nullptr;
    design::ElidedLabel* name_ = nullptr;
    QWidget* sync_ = nullptr;
    QWidget* syncSpinner_ = nullptr;
    design::StatusBadge* syncBadge_ = nullptr;
    QWidget* running_ = nullptr;
    QLabel* address_ = nullptr;
    QWidget* failure_ = nullptr;
    QLabel* failureText_ = nullptr;
    QWidget* pairingClosed_ = nullptr;
    QLabel* pairingClosedText_ = nullptr;
    QLabel* devicesHeader_ = nullptr;
    design::StatusBadge* online_ = nullptr;
    design::EmptyStateView* empty_ = nullptr;
    QVBoxLayout* devices_ = nullptr;
    /// The entries shown, in no particular order (the layout holds the order).
    std::vector<DeviceEntry*> entries_;
    static constexpr int kEntriesPerTurn = 8;
    /// The device list follows the service's list at most once per this many milliseconds: a
    /// crowd churning at the server costs the show a short update now and then, not one per
    /// change.
    static constexpr int kDevicesInterval = 150;
    QTimer* devicesTimer_ = nullptr;
    QElapsedTimer lastDevicesSync_;
    QElapsedTimer clock_;
    /// Devices in the list without a row yet, and when the pane first saw each (ms of `clock_`).
    std::map<QString, qint64> firstSeen_;
    bool moreDevicesPending_ = false;
    reactive::Effect watcher_;
    reactive::Effect devicesWatcher_;
    reactive::Effect themeWatcher_;
    bool updating_ = false;
};

/// The left tab "remotes" over the process-wide service; null for every other tab.
QWidget* buildRemotePane(const QString& tabId);

} // namespace vsp::remote
