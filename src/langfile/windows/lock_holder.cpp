// Windows does not show who holds a byte-range lock; the Restart Manager
// would name the processes that have the file open, which is not asked yet.
#include "langfile/lock_holder.h"

std::string holderOf(int) {
    return {};
}
