#include "interchange/kept_take_in.h"

KeptAgainstFile compareKept(const KeptSet& set, const EntryTexts& now) {
    KeptAgainstFile out;
    for (const KeptEntry& k : set.entries) {
        if (now[k.entry].view() == k.text.view())
            out.already.push_back(k);
        else if (now[k.entry].view() == k.base.view())
            out.takeable.push_back(k);
        else
            out.conflicts.push_back(k);
    }
    return out;
}
