/*
 * Builds one fixed service order in memory that the tests compare against, write as JSON and read
 * back. sampleServiceItems() fills five items and returns them by value. sampleServiceDocument()
 * puts them into a document with its own styles, transition defaults and saved time, and both pass
 * their slide styles through fixedStyle(). Nothing is shared between calls, so a test may change
 * its copy. The values also have to match the checked-in service file byte for byte, so a change
 * here means rewriting that file.
 */
#pragma once

// One service item of every kind with every field away from its default, for the round-trip
// tests and the checked-in service file. Styles name their background picture themselves, so the
// file does not depend on the build's picture settings.

#include "model/ServiceOrderDocument.h"

namespace vsp::test {

// Takes the style by value, sets only the picture and returns it. The other fields stay as the
// caller gave them, which matters for the blank item, whose tone follows from bgHex.
inline SlideStyle fixedStyle(SlideStyle style)
{
    style.bgImageUrl = QStringLiteral("https://pictures.invalid/background-1600.jpg");
    return style;
}

// The order of the returned items is part of the contract: position equals the index in the
// ServiceItem variant, 0 for hymn up to 4 for image. Tests pick items by position and pair them
// with expected values by it, so add or move items only together with those tests.
inline std::vector<ServiceItem> sampleServiceItems()
{
    // The bullet and the line break check that text outside ASCII and control characters survive
    // the JSON form.
    const PortionItem title{.uniqueId = QStringLiteral("title_cnmr_205"),
                            .label = QStringLiteral("Title Slide"),
                            .content = QStringLiteral("205 \u2022 Abide with Me\nCantorium"),
                            .isTitle = true};
    const PortionItem verse{
        .uniqueId = QStringLiteral("part_cnmr_205_0"),
        .label = QStringLiteral("Verse 1"),
        .content = QStringLiteral("Abide with me;\nfast falls the eventide;\n\nThe darkness deepens"),
        .embeddedBranding = false};
    const PortionItem chorus{.uniqueId = QStringLiteral("part_cnmr_205_1"),
                             .label = QStringLiteral("Chorus"),
                             .content = QStringLiteral("Lord, with me abide."),
                             .customFooter = QString()};
    // A repeated verse needs an id of its own, here with the suffix _2. It starts as a copy, so
    // content and embeddedBranding match the first verse while isEnabled and the footer differ.
    PortionItem verseAgain =
        verse.copyWith({.uniqueId = QStringLiteral("part_cnmr_205_0_2"), .isEnabled = false});
    verseAgain.customFooter = QStringLiteral("End of Song");

    // The inner braces fill the fields common to the item kinds: id, label, notes, transition and
    // slide style. The hymn's own fields are assigned below.
    ServiceHymnItem hymn{{
        .uniqueId = QStringLiteral("hymn_cnmr_205_1741541400000000"),
        .label = QStringLiteral("205 - Abide with Me"),
        .notes = QStringLiteral("Organ intro: two bars"),
        .transitionType = QStringLiteral("push"),
        .transitionDirection = QStringLiteral("up"),
        .transitionSpeed = QStringLiteral("slow"),
        .customSlideStyle = fixedStyle(SlideStyle{.bgType = BackgroundType::gradient,
                                                  .gradientType = GradientType::radial,
                                                  .gradientRadialAlignment = QStringLiteral("topLeft"),
                                                  .fontSize = 36.0,
                                                  .linesPerSlide = 2,
                                                  .footerTextColorHex = QStringLiteral("FACC15")}),
    }};
    hymn.metadata = HymnMetadata{.id = QStringLiteral("cnmr_205"),
                                 .number = QStringLiteral("205"),
                                 .hymnalId = QStringLiteral("000000000000001"),
                                 .title = QStringLiteral("Abide with Me")};
    hymn.supportedPortions = {title, verse, chorus};
    // This list has four entries and supportedPortions three, so a reader or writer that mixed up
    // the two keys would fail the round trip.
    hymn.portions = {title, verse, chorus, verseAgain};
    hymn.isExpanded = false;
    hymn.viewMode = QStringLiteral("lyrics");
    hymn.showFooters = false;
    // One key is the id of the chorus portion and the other matches no portion, so the map has to
    // be kept whole rather than filtered by the portions present.
    hymn.customFooters =
        QMap<QString, QString>{{QStringLiteral("part_cnmr_205_1"), QStringLiteral("Refrain")},
                               {QStringLiteral("ccli"), QStringLiteral("CCLI 12345")}};

    ServicePlaceholderHymnItem placeholder{{.uniqueId = QStringLiteral("placeholder_1741541400000001"),
                                            .label = QStringLiteral("Invitation Hymn"),
                                            .notes = QStringLiteral("Choose after the sermon"),
                                            .advanceOnTime = true,
                                            .advanceTimeSec = 12.5},
                                           QStringLiteral("Invitation Hymn"),
                                           QStringLiteral("lyrics")};

    ServiceTextItem text{{.uniqueId = QStringLiteral("text_1741541400000002"),
                          .label = QStringLiteral("Welcome"),
                          .transitionType = QStringLiteral("split"),
                          .transitionOrientation = QStringLiteral("horizontal"),
                          .transitionInOut = QStringLiteral("in"),
                          .customSlideStyle = fixedStyle(SlideStyle{.bgHex = QStringLiteral("0B1020")})}};
    text.content = QStringLiteral("Welcome to our evening service");
    // One element of each of two types in one list, so the reader has to choose the type for each
    // entry. The backslashes in the picture path have to be escaped in JSON and come back single.
    text.customElements = std::vector<SlideElementData>{
        TextElementData{.id = QStringLiteral("el_title"),
                        .x = 0.1,
                        .y = 0.1,
                        .width = 0.8,
                        .height = 0.2,
                        .text = QStringLiteral("Welcome"),
                        .fontSize = 64.0,
                        .fontFamily = QStringLiteral("Lora")},
        ImageElementData{.id = QStringLiteral("el_logo"),
                         .x = 0.4,
                         .y = 0.5,
                         .width = 0.2,
                         .height = 0.3,
                         .imagePath = QStringLiteral("C:\\Users\\Public\\Pictures\\logo.png"),
                         .borderRadius = 12.0,
                         .borderWidth = 2.0,
                         .borderColorHex = QStringLiteral("FACC15")},
    };
    text.customBgColorHex = QStringLiteral("1E1B4B");
    text.customGradientStartHex = QStringLiteral("0F172A");
    text.customGradientEndHex = QStringLiteral("4C1D95");

    // Passing no isBlack and a true isWhite gives the white style, and the item reports
    // SlideTone::white because of that style's background. fixedStyle() does not touch the
    // background colour, so the tone stays white.
    ServiceBlankItem blank{
        {.uniqueId = QStringLiteral("blank_1741541400000003"),
         .label = QStringLiteral("White Slide"),
         .transitionThroughBlack = true,
         .advanceOnClick = false,
         .customSlideStyle = fixedStyle(ServiceBlankItem::styleForFlags(std::nullopt, true))},
        QStringLiteral("Silent prayer")};

    ServiceImageItem image{{.uniqueId = QStringLiteral("1b4e28ba-2fa1-4d2a-883f-0016d3cca427"),
                            .label = QStringLiteral("Announcements"),
                            .transitionType = QStringLiteral("fade"),
                            .transitionSpeed = QStringLiteral("fast")},
                           QStringLiteral("/home/me/Documents/vesperline/imported_slides/slide_01.png"),
                           QStringLiteral("Church picnic")};

    return {hymn, placeholder, text, blank, image};
}

// The document's own defaults differ from the transitions set on its items, for example "dissolve"
// here against "push" on the hymn, so values taken from the wrong level show up.
inline ServiceOrderDocument sampleServiceDocument()
{
    // The saved time is local, 18:30:00.250000, and is written without a zone suffix. The stored
    // text is therefore the same whatever zone the tests run in.
    return ServiceOrderDocument{
        .version = 1,
        .title = QStringLiteral("Evening Service \u2013 9 March"),
        .isWidescreen = false,
        .globalDefaultViewMode = QStringLiteral("lyrics"),
        .slideStyle = fixedStyle(SlideStyle{.textColorHex = QStringLiteral("F8FAFC"), .linesPerSlide = 3}),
        .sheetMusicStyle = SheetMusicStyle{.bgRed = 24,
                                           .bgGreen = 24,
                                           .bgBlue = 37,
                                           .inkRed = 255,
                                           .inkGreen = 255,
                                           .inkBlue = 255,
                                           .contrast = 1.2,
                                           .invertColors = true},
        .globalDefaultTransitionType = QStringLiteral("dissolve"),
        .globalDefaultTransitionDirection = QStringLiteral("right"),
        .globalDefaultTransitionOrientation = QStringLiteral("horizontal"),
        .globalDefaultTransitionInOut = QStringLiteral("in"),
        .globalDefaultTransitionThroughBlack = true,
        .globalDefaultTransitionSpeed = QStringLiteral("fast"),
        .globalDefaultAdvanceOnTime = true,
        .globalDefaultAdvanceTimeSec = 7.5,
        .items = sampleServiceItems(),
        .savedAt = DateTime::fromFields(2025, 3, 9, 18, 30, 0, 250000),
    };
}

} // namespace vsp::test
