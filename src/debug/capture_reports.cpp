/*
 * Builds the debug server's JSON answers from recorded machine activity. A function that takes a
 * request reads its arguments with requested_count, and requested_start where a range can be
 * chosen, and answers a bad one with error_response. It then selects either the newest entries or
 * a range from a start position, and array_of joins one piece of JSON per entry into the list.
 * Positions in the sound and I/O write captures are running totals, not ring slots, so they keep
 * their meaning while old entries drop out.
 */
#include "debug/capture_reports.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "debug/json_object.hpp"
#include "debug/request_line.hpp"
#include "gba/gba_bus.hpp"
#include "gba/mmio_capture.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/runtime_trace.hpp"

namespace velmora {

namespace {

// Entries a capture command returns when the request names no count, and
// the most it returns: one response line stays a few hundred kilobytes.
constexpr std::uint64_t kDefaultEntries = 256;
constexpr std::uint64_t kMaxSamples = 16384;
constexpr std::uint64_t kMaxEntries = 4096;

// "count", else "max" (else `extra`): a whole number of entries, of which
// at most `most` are returned; kDefaultEntries when none is given. False
// with the rule when the one given is no whole number.
bool requested_count(const JsonValue& request, std::uint64_t most, std::string_view extra,
                     std::uint64_t& count, std::string& error) {
  // The first key that holds a number wins: with both "count" and "max" given, "max" is not looked
  // at. An invalid key fails at once, even if a later one would be valid.
  for (const std::string_view key : {std::string_view("count"), std::string_view("max"), extra}) {
    // Callers without a third name pass an empty `extra`.
    if (key.empty()) {
      continue;
    }
    const WholeNumber n = whole_number_argument(request, key, UINT64_MAX);
    if (n.read == NumberRead::Invalid) {
      error =
          std::string(key) + " must be a whole number (at most " + std::to_string(most) + " are returned)";
      return false;
    }
    if (n.read == NumberRead::Read) {
      // Too large a count is cut, not refused: 5000 with a limit of 4096 gives 4096.
      count = std::min(n.value, most);
      return true;
    }
  }
  count = std::min(kDefaultEntries, most);
  return true;
}

// "start", or `fallback` when none is given.
bool requested_start(const JsonValue& request, std::uint64_t fallback, std::uint64_t& start,
                     std::string& error) {
  const WholeNumber n = whole_number_argument(request, "start", UINT64_MAX);
  if (n.read == NumberRead::Invalid) {
    error = "start must be a whole number";
    return false;
  }
  start = n.read == NumberRead::Read ? n.value : fallback;
  return true;
}

// Joins each(i) for i from `first` up to but not including `end`; an empty range gives "[]". What
// `each` returns goes in unescaped, so it must already be valid JSON.
template <typename Each> std::string array_of(std::uint64_t first, std::uint64_t end, Each each) {
  std::string out = "[";
  for (std::uint64_t i = first; i < end; ++i) {
    if (i != first) {
      out += ',';
    }
    out += each(i);
  }
  return out + "]";
}

// The newest `wanted` entries of `held`, oldest first, each written by `each`.
template <typename T, typename Each>
std::string newest_of(const std::vector<T>& held, std::uint64_t wanted, Each each) {
  // The minimum keeps the subtraction below from wrapping. With 10 held and 3 wanted, indexes 7 to
  // 9 are written.
  const std::uint64_t n = std::min<std::uint64_t>(wanted, held.size());
  return array_of(held.size() - n, held.size(), [&](std::uint64_t i) { return each(held[i]); });
}

template <typename T, typename Each> std::string all_of(const std::vector<T>& held, Each each) {
  return newest_of(held, held.size(), each);
}

// `samples` must be a finished JSON array, since it is inserted raw. The view's own history is not
// read here; callers decide which samples to show.
std::string fifo_object(const gba::GbaApu::FifoView& f, std::string samples) {
  return JsonObject::record()
      .number("write", f.write)
      .number("read", f.read)
      .number("count", f.count)
      .signed_number("shift_word", f.shift_word)
      .number("bytes_remaining", f.bytes_remaining)
      .raw("samples", samples)
      .done();
}

} // namespace

std::string audio_samples_response(const JsonValue& request, const gba::GbaBus& bus) {
  std::uint64_t wanted = 0;
  if (std::string error; !requested_count(request, kMaxSamples, "samples", wanted, error)) {
    return error_response(error);
  }
  const gba::GbaApu& apu = bus.apu;
  const std::uint64_t total = apu.samples_generated();
  // The total keeps growing while the ring holds its newest kCaptureRing samples, so an index is
  // readable if it lies in the last `held` before `total`.
  const std::uint64_t held = std::min<std::uint64_t>(total, gba::GbaApu::kCaptureRing);
  const std::uint64_t n = std::min(wanted, held);
  // "count" is the number of samples in "data", which can be smaller than the number asked for;
  // "samples_generated" is the running total.
  return JsonObject()
      .number("rate", apu.sample_rate())
      .number("count", n)
      .number("samples_generated", total)
      .raw("data",
           array_of(total - n, total, [&](std::uint64_t i) { return std::to_string(apu.capture(i).mixed); }))
      .done();
}

std::string audio_cap_response(const JsonValue& request, const gba::GbaBus& bus) {
  const gba::GbaApu& apu = bus.apu;
  const std::uint64_t head = apu.samples_generated();
  // The comparison comes first because the unsigned subtraction would wrap until the ring has
  // filled once.
  const std::uint64_t oldest = head > gba::GbaApu::kCaptureRing ? head - gba::GbaApu::kCaptureRing : 0;
  std::uint64_t wanted = 0;
  std::uint64_t first = 0;
  std::string error;
  // The order matters: the default start is worked out from `wanted`, so the count must be read
  // before it. The default covers the newest `wanted` samples, or all from 0 when fewer exist.
  if (!requested_count(request, kMaxSamples, {}, wanted, error) ||
      !requested_start(request, head - std::min(head, wanted), first, error)) {
    return error_response(error);
  }
  // A start that has dropped out of the ring moves up to `oldest`, and one past the end gives an
  // empty list. "first" reports the position used, so a client can notice the move.
  const std::uint64_t start = std::clamp(first, oldest, head);
  // With head 100 and 20 wanted, no start gives 80 to 99, and start 95 gives the five samples from
  // 95 to 99.
  const std::uint64_t end = std::min(head, start + wanted);
  // The member pointer selects the channel, so the three lists cover the same positions and can be
  // compared entry by entry.
  auto samples = [&](auto member) {
    return array_of(start, end, [&](std::uint64_t i) { return std::to_string(apu.capture(i).*member); });
  };
  const std::uint64_t buffered = apu.buffered();
  // Presents the mixed output in the shape of a FIFO: written up to `head`, read up to `head` less
  // what is still buffered. Positions keep their low 32 bits, and the null pointer is never
  // followed because the samples are passed as text.
  const gba::GbaApu::FifoView mixed{static_cast<std::uint32_t>(head),
                                    static_cast<std::uint32_t>(head - buffered),
                                    static_cast<std::uint32_t>(buffered),
                                    0,
                                    0,
                                    nullptr};
  return JsonObject()
      .number("rate", apu.sample_rate())
      .number("count", end - start)
      .number("first", start)
      .number("head", head)
      .number("oldest", oldest)
      .raw("mixed", fifo_object(mixed, samples(&gba::GbaApu::Capture::mixed)))
      .raw("direct_a", fifo_object(apu.fifo_view(0), samples(&gba::GbaApu::Capture::fifo_a)))
      .raw("direct_b", fifo_object(apu.fifo_view(1), samples(&gba::GbaApu::Capture::fifo_b)))
      .done();
}

std::string audio_state_response(const gba::GbaBus& bus) {
  const gba::GbaApu& apu = bus.apu;
  auto fifo = [&](int i) {
    const gba::GbaApu::FifoView f = apu.fifo_view(i);
    // Lists the history by array index from 0, unlike the captures above, which go by running
    // sample position.
    return fifo_object(f, array_of(0, gba::GbaApu::kMaxBlockSamples,
                                   [&](std::uint64_t k) { return std::to_string(f.history[k]); }));
  };
  // On the GBA, DMA channels 1 and 2 are the ones that can feed the sound FIFOs, so the answer
  // reports those two.
  auto dma = [&](int ch) {
    return JsonObject::record()
        .number("next_source", bus.io.dma().next_source(ch))
        .number("next_dest", bus.io.dma().next_dest(ch))
        .number("runs", bus.io.dma().runs(ch))
        .number("words", bus.io.dma().words(ch))
        .done();
  };
  return JsonObject()
      .number("rate", apu.sample_rate())
      .number("samples_generated", apu.samples_generated())
      .number("soundbias", apu.soundbias())
      .number("cycles_per_sample", apu.cycles_per_sample())
      .number("samples_per_event", apu.samples_per_block())
      .number("cycle_accumulator", apu.block_accumulator())
      .number("cycles_until_event", apu.next_event_cycles())
      .raw("fifo_a", fifo(0))
      .raw("fifo_b", fifo(1))
      .raw("dma1", dma(1))
      .raw("dma2", dma(2))
      .done();
}

std::string audio_trace_response(const JsonValue& request, const gba::GbaBus& bus) {
  std::uint64_t wanted = 0;
  if (std::string error; !requested_count(request, kMaxEntries, {}, wanted, error)) {
    return error_response(error);
  }
  const std::vector<gba::GbaApu::FifoTraceEntry> trace = bus.apu.fifo_trace();
  const std::string entries = newest_of(trace, wanted, [](const gba::GbaApu::FifoTraceEntry& e) {
    // Some keys differ from the field names: "base" is the sample total, "until" the cycles left,
    // and "count" the words left in the FIFO, not a number of entries.
    return JsonObject::record()
        .number("base", e.samples)
        .number("fifo", e.fifo)
        .number("until", e.cycles_left)
        .number("start", e.first_slot)
        .number("slots", e.slots)
        .number("count", e.words_left)
        .number("remaining", e.bytes_left)
        .signed_number("sample", e.sample)
        .done();
  });
  return JsonObject().boolean("enabled", bus.apu.fifo_trace_on()).raw("entries", entries).done();
}

std::string irq_cap_response(const JsonValue& request) {
  std::uint64_t wanted = 0;
  if (std::string error; !requested_count(request, kMaxEntries, {}, wanted, error)) {
    return error_response(error);
  }
  const LogRing<IrqLogEntry>& log = irq_log();
  // One copy of the entries supplies both the list and its "count", so the two agree with each
  // other.
  const std::vector<IrqLogEntry> held = log.entries();
  const std::string entries = newest_of(held, wanted, [](const IrqLogEntry& e) {
    return JsonObject::record()
        .number("cycle", e.cycle)
        .number("src", e.source)
        .number("ret", e.return_pc)
        .number("cpsr", e.cpsr)
        .boolean("from_halt", e.from_halt)
        .done();
  });
  return JsonObject()
      .number("total", log.count())
      .number("count", std::min<std::uint64_t>(wanted, held.size()))
      .raw("entries", entries)
      .done();
}

std::string mmio_cap_response(const JsonValue& request) {
  const gba::MmioCapture& capture = gba::MmioCapture::instance();
  const std::uint64_t total = capture.total();
  const std::uint64_t oldest = total > gba::MmioCapture::kCapacity ? total - gba::MmioCapture::kCapacity : 0;
  std::uint64_t wanted = 0;
  std::uint64_t start = 0;
  std::string error;
  // As in audio_cap_response, the count is read first because the default start depends on it.
  if (!requested_count(request, kMaxEntries, {}, wanted, error) ||
      !requested_start(request, total - std::min(total, wanted), start, error)) {
    return error_response(error);
  }
  std::vector<gba::MmioWrite> writes;
  // The answer reports the position copy returns, not the requested start, and takes "count" from
  // the writes actually delivered.
  const std::uint64_t first = capture.copy(start, wanted, writes);
  const std::string entries = all_of(writes, [](const gba::MmioWrite& w) {
    return JsonObject::record()
        .number("cycle", w.cycle)
        .number("addr", w.address)
        .number("value", w.value)
        .number("size", w.width)
        .number("pc", w.pc)
        .done();
  });
  return JsonObject()
      .boolean("enabled", capture.enabled())
      .number("total", total)
      .number("oldest", oldest)
      .number("first", first)
      .number("count", writes.size())
      .raw("entries", entries)
      .done();
}

std::string runtime_trace_response(const JsonValue& request) {
  std::uint64_t wanted = 0;
  if (std::string error; !requested_count(request, kMaxEntries, {}, wanted, error)) {
    return error_response(error);
  }
  // The limit is applied by trace_copy, so every event it returns is written out.
  const std::vector<RuntimeTraceEvent> events = trace_copy(wanted);
  const std::string entries = all_of(events, [](const RuntimeTraceEvent& e) {
    return JsonObject::record()
        .number("seq", e.seq)
        .number("cycles", e.cycles)
        .number("kind", e.kind)
        .number("pc", e.pc)
        .number("cpsr", e.cpsr)
        .number("addr", e.addr)
        .number("value", e.value)
        .number("aux", e.aux)
        .number("r0", e.r0)
        .number("r1", e.r1)
        .number("r2", e.r2)
        .number("r3", e.r3)
        .number("r4", e.r4)
        .number("r5", e.r5)
        .number("r12", e.r12)
        .number("r13", e.sp)
        .number("r14", e.lr)
        .done();
  });
  return JsonObject()
      .boolean("enabled", runtime_trace_enabled())
      .number("count", events.size())
      .raw("entries", entries)
      .done();
}

std::string cycle_anchor_response(const JsonValue& request) {
  std::uint64_t address = 0;
  std::uint64_t wanted = 0;
  std::string error;
  // Evaluation stops at the first bad argument, so `error` holds the rule of that one alone.
  if (!read_address(request, "pc", address, error) ||
      !requested_count(request, kMaxEntries, "hits", wanted, error)) {
    return error_response(error);
  }
  // The answer repeats this 32-bit value, which is also the one searched for.
  const auto pc = static_cast<std::uint32_t>(address);
  const std::vector<std::uint64_t> cycles = insn_cycles_at(pc, wanted);
  const std::string list = all_of(cycles, [](std::uint64_t c) { return std::to_string(c); });
  // "armed" and "fp_count" put an empty list in context: the instruction trace may be off or hold
  // no entries, or the address may not be among those it holds.
  return JsonObject()
      .number("pc", pc)
      .boolean("armed", g_trace.instructions)
      .number("fp_count", insn_ring().size())
      .number("count", cycles.size())
      .raw("cyc", list)
      .done();
}

} // namespace velmora
