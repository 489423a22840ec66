// The parsed HTML document and the memory it lives in.

#include "convert/HtmlToText_p.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace htmltext {

// ---------------------------------------------------------------------------------------
// The parsed document

/// Owns every block the parser allocates, and frees them all at once. gumbo_destroy_output
/// is not used: it frees the tree recursively, one stack frame per nesting level.
class GumboArena {
public:
    GumboArena() = default;
    GumboArena(const GumboArena &) = delete;
    GumboArena &operator=(const GumboArena &) = delete;
    ~GumboArena()
    {
        for (Block *b = m_blocks.next; b != &m_blocks;) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
    }

    static void *allocate(void *arena, size_t size)
    {
        auto *block = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        // The parser cannot go on without the block. The exception unwinds through its C
        // frames, which hold nothing of their own: every block they had is this arena's,
        // freed with it, so the message fails and the run goes on.
        if (!block)
            throw std::bad_alloc();
        Block &head = static_cast<GumboArena *>(arena)->m_blocks;
        block->prev = &head;
        block->next = head.next;
        head.next->prev = block;
        head.next = block;
        return block + 1;
    }

    static void deallocate(void *, void *memory)
    {
        if (!memory)
            return;
        Block *block = static_cast<Block *>(memory) - 1;
        block->prev->next = block->next;
        block->next->prev = block->prev;
        std::free(block);
    }

private:
    // Header of each block, in a circular list; its size keeps the payload aligned.
    struct alignas(std::max_align_t) Block {
        Block *prev;
        Block *next;
    };
    Block m_blocks{&m_blocks, &m_blocks};
};

ParsedHtml::ParsedHtml(const QByteArray &html)
    : m_html(html), m_arena(std::make_unique<GumboArena>())
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::deallocate;
    options.userdata = m_arena.get();
    // Errors are never read, and recording one copies the whole stack of open elements.
    options.max_errors = 0;
    m_output = gumbo_parse_with_options(&options, m_html.constData(), size_t(m_html.size()));
}

// The arena frees every block of the tree at once.
ParsedHtml::~ParsedHtml() = default;

} // namespace htmltext
