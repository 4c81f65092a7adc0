#pragma once

// The compiled slides of a whole service, held as one shared run of slides per service item (and
// one for the closing slide). A new list after an edit takes the runs of the items the edit did
// not touch from the list before it: they are shared, never copied, so an edit costs what it
// changed and not the size of the service. Readers see one flat sequence: an index into it is a
// position in the presentation, as it always was. Immutable once built; any thread may read it.

#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

/// The slides one service item compiles to, with what they were compiled from, so that a later
/// compilation can tell whether they still hold.
struct CompiledItemSlides {
    std::vector<CompiledSlide> slides{};
    /// The item as it was compiled; none for the closing slide or slides given without one.
    std::optional<ServiceItem> source{};
    /// The slides read the service's style (an item without a style of its own, a blank).
    bool readsServiceStyle = false;
    /// A hymn's slides show its typeset pages only when it is purchased: the answer they used.
    bool purchased = false;
};

class CompiledSlideList {
public:
    using Run = std::shared_ptr<const CompiledItemSlides>;

    CompiledSlideList() = default;
    /// One run of the given slides (tests, and slides compiled without their items).
    CompiledSlideList(std::vector<CompiledSlide> slides);
    /// The runs in order; `serviceStyle` is the style the runs that read it were compiled with.
    CompiledSlideList(std::vector<Run> runs, std::optional<SlideStyle> serviceStyle);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The slide at a position of the whole list; finding its run costs a search of the runs.
    const CompiledSlide& operator[](std::size_t index) const;
    const CompiledSlide& at(std::size_t index) const;
    const CompiledSlide& front() const { return (*this)[0]; }
    const CompiledSlide& back() const { return (*this)[size_ - 1]; }

    const std::vector<Run>& runs() const { return runs_; }
    /// Position of the first slide of run `run` in the whole list.
    std::size_t runStart(std::size_t run) const { return starts_[run]; }
    const std::optional<SlideStyle>& serviceStyle() const { return serviceStyle_; }
    /// A flat copy, for a reader that needs one vector (an export's request).
    std::vector<CompiledSlide> toVector() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CompiledSlide;
        using difference_type = std::ptrdiff_t;
        using pointer = const CompiledSlide*;
        using reference = const CompiledSlide&;

        const_iterator() = default;
        reference operator*() const { return (*list_->runs_[run_]).slides[slide_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.run_ == b.run_ && a.slide_ == b.slide_;
        }

    private:
        friend class CompiledSlideList;
        const_iterator(const CompiledSlideList* list, std::size_t run, std::size_t slide);
        void skipEmptyRuns();
        const CompiledSlideList* list_ = nullptr;
        std::size_t run_ = 0;
        std::size_t slide_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, runs_.size(), 0); }

    /// Slide by slide (not by run).
    friend bool operator==(const CompiledSlideList& a, const CompiledSlideList& b);

private:
    std::vector<Run> runs_;
    /// Prefix sums of the runs' sizes: starts_[i] is run i's first position.
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
    std::optional<SlideStyle> serviceStyle_;
};

} // namespace vsp
