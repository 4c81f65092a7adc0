/*
 * Switches one field between a line edit and a short description, with described_ as the deciding
 * state: while it holds an address, that address is the field's value, whatever the line edit
 * shows. setAddress passes the incoming text through describedPictureAddress and picks the mode
 * from the answer. User changes travel the other way: typing or Clear drops described_ first and
 * then emits edited, so a listener that calls address() gets the new value.
 */
#include "editing/PictureAddressField.h"

#include "design/AppButton.h"
#include "editing/InspectorControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

/// How far the media type of a data URL is looked for.
constexpr qsizetype kDataHeaderChars = 256;

// Units are powers of 1024: 3,145,728 bytes gives 3.0 MB, with the locale's decimal sign.
QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

/// "PNG" for image/png, "SVG" for image/svg+xml; empty when the type says nothing.
QString pictureFormat(QStringView mediaType)
{
    const qsizetype slash = mediaType.indexOf(u'/');
    // A header without a type, as in "data:,text", ends here and gets the wording without a
    // format.
    if (slash < 0) {
        return {};
    }
    QStringView subtype = mediaType.mid(slash + 1);
    if (const qsizetype plus = subtype.indexOf(u'+'); plus >= 0) {
        subtype = subtype.first(plus);
    }
    return subtype.trimmed().toString().toUpper();
}

} // namespace

std::optional<QString> describedPictureAddress(const QString& address)
{
    QStringView a(address);
    qsizetype start = 0;
    // Leading blanks must not hide the "data:" prefix; the limit keeps the scan short on a huge
    // blank text.
    while (start < a.size() && start < kDataHeaderChars && a[start].isSpace()) {
        ++start;
    }
    a = a.mid(start);
    if (a.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const QStringView head = a.first(std::min(a.size(), kDataHeaderChars));
        // In "data:image/png;base64,AAAA" the comma is at 21, so the header is the 16 characters
        // "image/png;base64" and 4 payload characters remain, shown as 3 bytes. Searching the head
        // alone avoids a scan through megabytes.
        const qsizetype comma = head.indexOf(u',');
        const QStringView header = comma < 0 ? head.mid(5) : head.mid(5, comma - 5);
        const QStringView mediaType = header.first(header.contains(u';') ? header.indexOf(u';') : header.size());
        const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
        const qint64 payload = comma < 0 ? 0 : a.size() - comma - 1;
        const QString format = pictureFormat(mediaType);
        const QString what = format.isEmpty() ? QStringLiteral("Embedded picture")
                                              : QStringLiteral("Embedded %1 picture").arg(format);
        // Four base64 characters carry three bytes; padding is not subtracted, so the size can
        // come out up to two bytes high.
        return QStringLiteral("%1, %2").arg(what, sizeText(base64 ? payload * 3 / 4 : payload));
    }
    // Exactly 4,096 characters still go to the line edit, 4,097 are described.
    if (address.size() > kMaxShownPictureAddressChars) {
        return QStringLiteral("Picture address of %1, too long to show").arg(sizeText(address.size()));
    }
    return std::nullopt;
}

PictureAddressField::PictureAddressField(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    edit_ = new QLineEdit(this);
    column->addWidget(edit_);

    describedRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(describedRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    description_ = makeNote(QString(), describedRow_);
    row->addWidget(description_, 1);
    replace_ = makeXsButton(QStringLiteral("Replace"), design::AppButtonVariant::Outline,
                            QStringLiteral("properties_pane.replace_picture_address.click"),
                            [this] {
                                // The picture stays until a new address is typed.
                                edit_->clear();
                                edit_->show();
                                // Comes after show(), because a hidden widget cannot take the
                                // focus at once.
                                edit_->setFocus(Qt::OtherFocusReason);
                            },
                            describedRow_);
    row->addWidget(replace_);
    clear_ = makeXsButton(QStringLiteral("Clear"), design::AppButtonVariant::Outline,
                          QStringLiteral("properties_pane.clear_picture_address.click"),
                          [this] {
                              described_.reset();
                              edit_->clear();
                              showDescription(false);
                              // Clearing the line edit from code does not send textEdited, so the
                              // change is reported by hand, once.
                              emit edited(QString());
                          },
                          describedRow_);
    row->addWidget(clear_);
    column->addWidget(describedRow_);
    describedRow_->hide();

    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (described_) {
            // A new address typed after "Replace" takes the described one's place.
            described_.reset();
            showDescription(false);
        }
        emit edited(text);
    });
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        // After the first typed character described_ is empty, so text typed and then erased
        // leaves the line edit open.
        if (described_ && edit_->text().isEmpty()) {
            // "Replace" left without typing: the described picture is still the address.
            edit_->hide();
        }
        emit editingFinished();
    });
}

void PictureAddressField::showDescription(bool shown)
{
    describedRow_->setVisible(shown);
    edit_->setVisible(!shown);
}

void PictureAddressField::setAddress(const QString& address)
{
    // QString's equality answers for the same shared buffer without reading a long data address.
    if (described_ ? *described_ == address : edit_->text() == address) {
        return;
    }
    if (std::optional<QString> description = describedPictureAddress(address)) {
        described_ = address;
        description_->setText(*description);
        description_->setToolTip(*description);
        edit_->clear();
        showDescription(true);
        return;
    }
    described_.reset();
    showDescription(false);
    // setText sends no textEdited, so an address set from code is not reported as the user's.
    edit_->setText(address);
    edit_->setCursorPosition(0);
}

// Stays the described address while "Replace" shows an empty line edit.
QString PictureAddressField::address() const { return described_ ? *described_ : edit_->text(); }

} // namespace vsp::editing
