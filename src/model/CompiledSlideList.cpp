/*
 * Presents a sequence of shared, immutable runs as one flat list of slides. The constructor
 * records where each run starts; indexing searches those starts, while iteration walks run by run
 * and steps over empty ones.
 */
#include "model/CompiledSlideList.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vsp {

CompiledSlideList::CompiledSlideList(std::vector<CompiledSlide> slides)
    : CompiledSlideList(
          slides.empty() ? std::vector<Run>{}
                         : std::vector<Run>{std::make_shared<const CompiledItemSlides>(
                               CompiledItemSlides{.slides = std::move(slides)})},
          std::nullopt)
{
}

CompiledSlideList::CompiledSlideList(std::vector<Run> runs, std::optional<SlideStyle> serviceStyle)
    : runs_(std::move(runs))
    , serviceStyle_(std::move(serviceStyle))
{
    starts_.reserve(runs_.size());
    for (const Run& run : runs_) {
        // Runs of 3, 0 and 2 slides give starts 0, 3, 3 and a size of 5.
        starts_.push_back(size_);
        size_ += run->slides.size();
    }
}

const CompiledSlide& CompiledSlideList::operator[](std::size_t index) const
{
    // The last run whose start is at or before the index; empty runs share their start with the
    // run after them, so the last of equal starts is the one that holds the slide.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    // With starts 0, 3, 3, index 3 finds the end and steps back to run 2, slide 0. The index must
    // be below size_, which only at() checks.
    const std::size_t run = std::size_t(after - starts_.begin()) - 1;
    return runs_[run]->slides[index - starts_[run]];
}

const CompiledSlide& CompiledSlideList::at(std::size_t index) const
{
    if (index >= size_) {
        throw std::out_of_range("compiled slide index out of range");
    }
    return (*this)[index];
}

std::vector<CompiledSlide> CompiledSlideList::toVector() const
{
    std::vector<CompiledSlide> slides;
    slides.reserve(size_);
    for (const Run& run : runs_) {
        slides.insert(slides.end(), run->slides.begin(), run->slides.end());
    }
    return slides;
}

CompiledSlideList::const_iterator::const_iterator(const CompiledSlideList* list, std::size_t run, std::size_t slide)
    : list_(list)
    , run_(run)
    , slide_(slide)
{
    skipEmptyRuns();
}

void CompiledSlideList::const_iterator::skipEmptyRuns()
{
    // Past the last slide this stops with run_ at the number of runs and slide_ at 0, a single end
    // position even when the last runs are empty.
    while (run_ < list_->runs_.size() && slide_ >= list_->runs_[run_]->slides.size()) {
        ++run_;
        slide_ = 0;
    }
}

CompiledSlideList::const_iterator& CompiledSlideList::const_iterator::operator++()
{
    ++slide_;
    skipEmptyRuns();
    return *this;
}

bool operator==(const CompiledSlideList& a, const CompiledSlideList& b)
{
    // Needed before std::equal, which reads b for as long as a lasts. Only slides are compared, so
    // lists cut into different runs or holding different service styles can be equal.
    if (a.size() != b.size()) {
        return false;
    }
    return std::equal(a.begin(), a.end(), b.begin());
}

} // namespace vsp
