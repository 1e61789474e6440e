// Prints the events of the default loop, one per line.

#include "Names.h"
#include "loop/LoopBuilder.h"

#include <cstdio>

int main()
{
  velmora::EventList list;
  velmora::buildLoop (velmora::Settings {}, list);

  std::printf ("%d events, %.1f beats\n", list.count, list.loopBeats);
  for (int i = 0; i < list.count; ++i)
  {
    const auto& e = list.events[i];
    // The part number indexes the name table directly, so it must be one the table holds. printf
    // receives floating-point arguments as double, which the velocity cast spells out.
    std::printf ("%4d  %-5s  start %8.4f  length %6.4f  velocity %.2f  note %3d\n", e.index,
                 velmora::names::part[e.part], e.start, e.length, static_cast<double> (e.velocity), e.note);
  }
  return 0;
}
