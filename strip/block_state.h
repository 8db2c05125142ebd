// A reading whose whole state between two lines is whether a block comment is
// open, so that another reading can hand it that state. Internal to the core.
#pragma once

namespace mcuclean {

class BlockState {
 public:
  virtual ~BlockState() = default;
  virtual bool inBlock() const = 0;
  virtual void setInBlock(bool inside) = 0;
};

}  // namespace mcuclean
