#pragma once
// The alpha hit-test grid of a texture: one column per pixel of its width,
// each a list of cells, one per pixel of its height (row 0 is the top row).
// A cell above 0 is an opaque pixel. The renderer fills it from the image;
// buttons and the collision test read it.
#include <cstddef>
#include <vector>

#include "system/Types.h"

namespace Engine {

class cMask {
public:
    typedef std::vector<Int> COLUMN;
    typedef std::vector<COLUMN> COLUMNS;

    // True when the cell of column x, row y is above 0; false outside the
    // grid.
    Bool isSet(Int _x, Int _y) const {
        if (_x < 0 || _y < 0 || static_cast<size_t>(_x) >= m_columns.size()) return false;
        const COLUMN& column = m_columns[static_cast<size_t>(_x)];
        return static_cast<size_t>(_y) < column.size() && column[static_cast<size_t>(_y)] > 0;
    }
    // The number of cells in the first column (the texture's height).
    UInt getHeight() const { return m_columns.empty() ? 0 : static_cast<UInt>(m_columns.front().size()); }
    // The number of columns (the texture's width).
    UInt getWidth() const { return static_cast<UInt>(m_columns.size()); }

    COLUMNS& getColumns() { return m_columns; }
    const COLUMNS& getColumns() const { return m_columns; }

private:
    COLUMNS m_columns;
};

}  // namespace Engine
