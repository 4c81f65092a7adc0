/*
 * Opens the colour dialog over a shown host widget and works it through its parts: the hex field,
 * the swatches and the shell's close request. The first test follows a colour from typed text to
 * the result callback; the second goes through the field widget that opens the dialog and reports
 * changes. Opening returns at once, so a test gets hold of the dialog and closes it itself.
 */
#include "editing/ColorPickerDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "editing/ColorPickerWidget.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

TEST(ColorPickerDialog, HexFieldAndResult)
{
    QWidget host;
    host.resize(600, 800);
    host.show();
    // The outer optional tells whether the callback has run at all, the inner one whether it
    // brought a colour.
    std::optional<std::optional<QString>> result;
    design::AppDialog* dialog =
        showColorPickerDialog(&host, QStringLiteral("#1e3a8a"), QStringLiteral("Select Color"),
                              {QStringLiteral("1E3A8A"), QStringLiteral("80DB2777")},
                              [&](std::optional<QString> chosen) { result = chosen; });
    ASSERT_NE(dialog, nullptr);
    auto* panel = dialog->findChild<ColorPickerPanel*>();
    ASSERT_NE(panel, nullptr);
    // The field drops the "#" and shows capitals, whatever form the given colour had.
    EXPECT_EQ(panel->hexField()->text(), QStringLiteral("1E3A8A"));

    // Five characters change nothing and keep the typed text; six non-hex letters give white.
    panel->hexField()->setText(QStringLiteral("12345"));
    panel->submitHex();
    EXPECT_EQ(panel->currentHex(), QStringLiteral("1E3A8A"));
    EXPECT_EQ(panel->hexField()->text(), QStringLiteral("12345"));
    panel->hexField()->setText(QStringLiteral("zzzzzz"));
    panel->submitHex();
    EXPECT_EQ(panel->currentHex(), QStringLiteral("FFFFFF"));

    // Eight digits keep their alpha in the picker; the swatch of an eight-digit code is never marked.
    panel->hexField()->setText(QStringLiteral("80DB2777"));
    panel->submitHex();
    // The first two of eight digits are the alpha: 80 here, then DB2777 for the colour.
    EXPECT_EQ(panel->currentColor().alpha(), 0x80);
    for (QWidget* swatch : panel->swatches()) {
        EXPECT_FALSE(swatch->property("selected").toBool() &&
                     swatch->property("hex").toString() == QStringLiteral("80DB2777"));
    }
    int marked = 0;
    for (QWidget* swatch : panel->swatches()) {
        marked += swatch->property("selected").toBool() ? 1 : 0;
    }
    EXPECT_EQ(marked, 1) << "the palette's DB2777";

    // The current hex has six digits, so the result is DB2777: the alpha typed above is not part
    // of it.
    dialog->shell()->requestClose(panel->currentHex());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringLiteral("DB2777"));
}

TEST(ColorPickerDialog, CancelLeavesTheFieldAlone)
{
    QWidget host;
    host.resize(600, 800);
    host.show();
    QStringList changes;
    // The host is the parent and deletes the field.
    auto* field = new ColorPickerWidget({.label = QStringLiteral("Text Color"),
                                         .value = QStringLiteral("FFFFFF"),
                                         .onChanged = [&](const QString& hex) { changes.append(hex); }},
                                        &host);
    field->openDialog();
    QList<design::AppDialog*> open = design::AppDialog::openDialogs(&host);
    ASSERT_EQ(open.size(), 1);
    // Finishing without a value is a cancel: the change callback must not run, not even with the
    // old colour.
    open.front()->finish();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(field->value(), QStringLiteral("FFFFFF"));

    field->openDialog();
    open = design::AppDialog::openDialogs(&host);
    ASSERT_FALSE(open.isEmpty());
    // The last entry is the dialog just opened, which holds even if the finished one were still
    // listed.
    open.back()->shell()->requestClose(QStringLiteral("0F172A"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("0F172A")});
}

} // namespace
} // namespace vsp::editing
