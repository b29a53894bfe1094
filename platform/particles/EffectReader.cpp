// Reader of effect files: expat events checked against the format one element
// at a time, so a bad file stops at the first fault with its line.
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/particles/EffectDocument.h"

namespace platform::particles {

namespace {

// The result is a view into the caller's text, not a copy, and a text of blanks alone comes back
// empty. The four characters are the ones XML counts as white space.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// to_chars writes the shortest digits that read back as the same double, so 0.05 and 3600 give
// "0.05 to 3600". The buffer has room for any double in that form.
std::string formatRange(double lo, double hi) {
    const auto text = [](double v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    return text(lo) + " to " + text(hi);
}

// A finite decimal number in [lo, hi], read in the "C" locale.
bool readNumber(std::string_view text, double lo, double hi, float& out) {
    // out is written on success alone, so a refused text leaves it as it was.
    text = trim(text);
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);  // from_chars refuses a plus sign
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The number must use up the whole text: in "1.5x" the reading stops at the x and the text is
    // refused. A value too large for a double is reported through r.ec.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    // from_chars also reads "inf" and "nan". NaN is neither below lo nor above hi, so the range
    // test alone would let it through.
    if (!std::isfinite(v) || v < lo || v > hi) return false;
    out = static_cast<float>(v);
    return true;
}

// Takes plain digits: from_chars accepts no sign for an unsigned type, so "+5" and "-1" are
// refused, and "1.5" fails because the reading stops at the point. A number beyond 32 bits is an
// error and does not wrap round.
bool readCount(std::string_view text, std::uint32_t lo, std::uint32_t hi, std::uint32_t& out) {
    text = trim(text);
    if (text.empty()) return false;
    std::uint32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// AARRGGBB, or RRGGBB with full alpha.
bool readColour(std::string_view text, float (&channel)[4]) {
    text = trim(text);
    // Eight digits of four bits fill v exactly, so the loop below cannot shift a digit out at the
    // top.
    if (text.size() != 6 && text.size() != 8) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    if (text.size() == 6) v |= 0xFF000000u;
    // Takes the bytes from the top down, which gives a, r, g, b. "FF8000" becomes 0xFFFF8000 with
    // the alpha added, and so 255, 255, 128, 0.
    for (int i = 0; i < 4; ++i) channel[i] = static_cast<float>((v >> (24 - 8 * i)) & 0xFFu);
    return true;
}

// The innermost element open at the moment, None outside the root. Each level has one possible
// parent, so this single value does the work of a stack. Size and Color share Key, as they close
// in the same way.
enum class eElement { None, Effect, Emitter, Layer, Key };

// Turns expat's events into the document it was given, filling it in place. The open emitter and
// layer are the last ones in their vectors, so the handlers reach them through back().
class cReader {
public:
    explicit cReader(sEffectDocument& doc) : m_doc(doc) {}

    // One run per reader: nothing sets m_at, m_rootSeen or m_error back. The caller has to keep
    // size within an int, which parseEffectDocument does by its limit of 1 MiB. error is set on
    // failure and left alone on success.
    bool run(const char* data, std::size_t size, std::string& error) {
        // The encoding named here overrides the one a file declares for itself.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser) {
            error = "Out of memory";
            return false;
        }
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &cReader::onStart, &cReader::onEnd);
        XML_SetCharacterDataHandler(parser, &cReader::onText);
        XML_SetStartDoctypeDeclHandler(parser, &cReader::onDoctype);
        // The whole file goes in as one final piece, so a file that breaks off inside an element
        // is an error and not a wait for more.
        const XML_Status status = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE);
        // The line has to be read before the parser is freed; for a stopped parse it is where the
        // reader gave up.
        const auto line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
        // Expat's words serve for malformed XML. When fail stopped the parse, expat reports just
        // an abort, so the reason already in m_error is kept.
        if (status != XML_STATUS_OK && m_error.empty()) m_error = XML_ErrorString(XML_GetErrorCode(parser));
        XML_ParserFree(parser);
        // Written straight to m_error, since fail would call into the parser freed above.
        if (m_error.empty() && m_doc.emitters.empty()) m_error = "no Emitter";
        if (!m_error.empty()) {
            error = "line " + std::to_string(line) + ": " + m_error;
            return false;
        }
        return true;
    }

private:
    static void onStart(void* self, const XML_Char* name, const XML_Char** attrs) {
        static_cast<cReader*>(self)->guard([&](cReader& r) { r.start(name, attrs); });
    }
    static void onEnd(void* self, const XML_Char* name) {
        static_cast<cReader*>(self)->guard([&](cReader& r) { r.end(name); });
    }
    static void onText(void* self, const XML_Char* s, int len) {
        static_cast<cReader*>(self)->guard([&](cReader& r) {
            // Expat may hand over one run of text in several pieces. Testing each piece alone is
            // enough, because a run is blank exactly when all its pieces are.
            if (!trim(std::string_view(s, static_cast<std::size_t>(len))).empty()) r.fail("text is not allowed here");
        });
    }
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        // The format needs no document type; refusing it also keeps entity
        // definitions (and their expansion) out.
        static_cast<cReader*>(self)->fail("a document type declaration is not allowed");
    }

    // No exception may cross expat's C frames.
    template <typename F>
    void guard(F&& f) {
        // Expat can still deliver an event after it was told to stop, such as the end of an empty
        // element. m_at and the document may not match that event, so it is dropped.
        if (!m_error.empty()) return;
        try {
            f(*this);
        } catch (const std::bad_alloc&) {
            fail("Out of memory");
        } catch (...) {
            fail("internal error");
        }
    }

    // The first reason wins; a later one would describe a consequence of it. The caller has to
    // return by itself, as this does not leave the handler.
    void fail(std::string text) {
        if (!m_error.empty()) return;
        m_error = std::move(text);
        // XML_FALSE makes the stop final, not a pause, and XML_Parse then returns an error to run.
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Calls f(name, value) for every attribute; names outside `known` fail.
    template <typename F>
    bool forAttributes(const char* element, const XML_Char** attrs, std::initializer_list<std::string_view> known,
                       F&& f) {
        // Expat passes names and values in turn, ended by a null pointer: {"time", "0.5", null} is
        // one attribute. It refuses a repeated attribute itself, so f sees a name once per
        // element.
        for (std::size_t i = 0; attrs[i]; i += 2) {
            const std::string_view name = attrs[i];
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                fail(std::string(element) + ": unknown attribute \"" + std::string(name) + "\"");
                return false;
            }
            if (!f(name, std::string_view(attrs[i + 1]))) return false;
            if (!m_error.empty()) return false;
        }
        return true;
    }

    // Returns false in every case, so an attribute handler can return the call directly and end
    // forAttributes with it.
    bool badValue(const char* element, std::string_view attr, const std::string& expected) {
        fail(std::string(element) + ": " + std::string(attr) + " must be " + expected);
        return false;
    }

    // A rate of "6000" fails with "Layer: rate must be a number from 0 to 5000", to which run adds
    // the line.
    bool number(const char* element, std::string_view attr, std::string_view text, double lo, double hi, float& out) {
        if (readNumber(text, lo, hi, out)) return true;
        return badValue(element, attr, "a number from " + formatRange(lo, hi));
    }

    bool count(const char* element, std::string_view attr, std::string_view text, std::uint32_t lo, std::uint32_t hi,
               std::uint32_t& out) {
        if (readCount(text, lo, hi, out)) return true;
        return badValue(element, attr, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }

    // The open element decides which tags may follow. A refused tag leaves m_at unchanged, which
    // does no harm because guard drops the events after a failure.
    void start(const char* name, const XML_Char** attrs) {
        const std::string_view tag = name;
        switch (m_at) {
            case eElement::None:
                if (tag != "ParticleEffect") return fail("the root element must be ParticleEffect");
                if (m_rootSeen) return fail("more than one root element");
                m_rootSeen = true;
                return startEffect(attrs);
            case eElement::Effect:
                if (tag != "Emitter") return fail("unexpected element " + std::string(tag) + " in ParticleEffect");
                return startEmitter(attrs);
            case eElement::Emitter:
                if (tag != "Layer") return fail("unexpected element " + std::string(tag) + " in Emitter");
                return startLayer(attrs);
            case eElement::Layer:
                if (tag == "Size") return startSize(attrs);
                if (tag == "Color") return startColour(attrs);
                return fail("unexpected element " + std::string(tag) + " in Layer");
            case eElement::Key: return fail("unexpected element " + std::string(tag) + " in a key");
        }
    }

    // The name is not needed: expat has already checked that the closing tag matches the open one,
    // so m_at tells what is closing. Each case steps back to the parent.
    void end(const char*) {
        switch (m_at) {
            case eElement::Key: m_at = eElement::Layer; return;
            case eElement::Layer:
                endLayer();
                m_at = eElement::Emitter;
                return;
            case eElement::Emitter:
                // Known only now, when no further Layer can come. The emitter is already in the
                // document at this point, and parseEffectDocument clears it after the failure.
                if (m_doc.emitters.back().layers.empty())
                    return fail("Emitter \"" + m_doc.emitters.back().name + "\" has no Layer");
                m_at = eElement::Effect;
                return;
            case eElement::Effect: m_at = eElement::None; return;
            case eElement::None: return;
        }
    }

    void startEffect(const XML_Char** attrs) {
        bool version = false;
        if (!forAttributes("ParticleEffect", attrs, {"version"}, [&](std::string_view, std::string_view v) {
                // Compared as text, so "1.0" is refused while " 1 " passes.
                if (trim(v) != "1") return badValue("ParticleEffect", "version", "1");
                version = true;
                return true;
            }))
            return;
        // Tells an absent attribute from a wrong one, which has failed inside the handler; the
        // name check in startEmitter works the same way.
        if (!version) return fail("ParticleEffect: version is missing");
        m_at = eElement::Effect;
    }

    void startEmitter(const XML_Char** attrs) {
        if (m_doc.emitters.size() >= kMaxEmitters)
            return fail("more than " + std::to_string(kMaxEmitters) + " Emitter elements");
        sEmitterDef def;
        bool named = false;
        if (!forAttributes("Emitter", attrs, {"name"}, [&](std::string_view, std::string_view v) {
                // The length is counted in bytes of UTF-8, not in characters. The name is not
                // trimmed, so "a" and "a " are two different names.
                if (v.empty() || v.size() > kMaxNameBytes)
                    return badValue("Emitter", "name", "1 to " + std::to_string(kMaxNameBytes) + " bytes long");
                def.name = v;
                named = true;
                return true;
            }))
            return;
        if (!named) return fail("Emitter: name is missing");
        for (const auto& e : m_doc.emitters)
            if (e.name == def.name) return fail("Emitter: name \"" + def.name + "\" is used twice");
        // Added after all the checks, and before m_at changes: from here on back() is the emitter
        // that the layers belong to.
        m_doc.emitters.push_back(std::move(def));
        m_at = eElement::Emitter;
    }

    void startLayer(const XML_Char** attrs) {
        auto& layers = m_doc.emitters.back().layers;
        if (layers.size() >= kMaxLayers)
            return fail("more than " + std::to_string(kMaxLayers) + " Layer elements in an Emitter");
        // Starts from the defaults in sLayerDef, and each attribute present replaces one of them.
        // texture has no usable default and is checked below.
        sLayerDef l;
        const char* el = "Layer";
        const bool ok = forAttributes(
            el, attrs,
            {"texture", "blend", "rate", "burst", "duration", "loop", "max_particles", "life", "life_spread", "speed",
             "speed_spread", "direction", "spread", "gravity_x", "gravity_y", "width", "height"},
            [&](std::string_view a, std::string_view v) {
                if (a == "texture") {
                    // The name is checked and kept as written, without trimming. The message
                    // spells the limit out, so it has to change together with kMaxTextureBytes.
                    if (v.size() > kMaxTextureBytes || !isSafeTextureName(v))
                        return badValue(el, a, "a relative file name of at most 260 bytes");
                    l.texture = v;
                    return true;
                }
                if (a == "blend") {
                    const auto t = trim(v);
                    if (t == "alpha")
                        l.blend = eParticleBlend::Alpha;
                    else if (t == "additive")
                        l.blend = eParticleBlend::Additive;
                    else
                        return badValue(el, a, "alpha or additive");
                    return true;
                }
                if (a == "loop") {
                    const auto t = trim(v);
                    if (t != "0" && t != "1") return badValue(el, a, "0 or 1");
                    l.loop = t == "1";
                    return true;
                }
                if (a == "rate") return number(el, a, v, 0, 5000, l.rate);
                if (a == "burst") return count(el, a, v, 0, 1000, l.burst);
                if (a == "duration") return number(el, a, v, 0.05, 3600, l.duration);
                if (a == "max_particles") return count(el, a, v, 1, 4000, l.maxParticles);
                if (a == "life") return number(el, a, v, 0.01, 60, l.life);
                if (a == "life_spread") return number(el, a, v, 0, 60, l.lifeSpread);
                if (a == "speed") return number(el, a, v, -10000, 10000, l.speed);
                if (a == "speed_spread") return number(el, a, v, 0, 10000, l.speedSpread);
                if (a == "direction") return number(el, a, v, -360, 360, l.direction);
                if (a == "spread") return number(el, a, v, 0, 360, l.spread);
                if (a == "gravity_x") return number(el, a, v, -100000, 100000, l.gravityX);
                if (a == "gravity_y") return number(el, a, v, -100000, 100000, l.gravityY);
                if (a == "width") return number(el, a, v, 0, 10000, l.width);
                // forAttributes lets through the listed names alone, so whatever matched no branch
                // above is height. A name added to the list without a branch of its own would be
                // stored here.
                return number(el, a, v, 0, 10000, l.height);  // the last known name
            });
        if (!ok) return;
        if (l.texture.empty()) return fail("Layer: texture is missing");
        // The defaults count too: rate="0" alone fails because burst is 0 unless given, while
        // burst="0" alone passes with the default rate of 10.
        if (l.rate <= 0 && l.burst == 0) return fail("Layer: emits nothing (rate and burst are 0)");
        const auto found = std::find(m_doc.textures.begin(), m_doc.textures.end(), l.texture);
        // For a new texture found is the end, so the slot is the index it is about to get. This
        // has to come before push_back, which invalidates found. Layers using a.png, b.png and
        // a.png get slots 0, 1 and 0.
        l.textureSlot = static_cast<std::size_t>(found - m_doc.textures.begin());
        if (found == m_doc.textures.end()) m_doc.textures.push_back(l.texture);
        layers.push_back(std::move(l));
        m_at = eElement::Layer;
    }

    // Reads time and value of a key; checks the time against the previous key.
    template <typename Key, typename ReadValue>
    void startKey(const char* el, const XML_Char** attrs, std::vector<Key>& keys, ReadValue&& readValue) {
        // Tested before adding, so the sixteenth key is accepted and the seventeenth refused.
        if (keys.size() >= kMaxKeys)
            return fail(std::string("more than ") + std::to_string(kMaxKeys) + " " + el + " keys");
        Key k;
        bool hasTime = false, hasValue = false;
        if (!forAttributes(el, attrs, {"time", "value"}, [&](std::string_view a, std::string_view v) {
                if (a == "time") {
                    hasTime = true;
                    return number(el, a, v, 0, 1, k.time);
                }
                hasValue = true;
                return readValue(k, v);
            }))
            return;
        if (!hasTime) return fail(std::string(el) + ": time is missing");
        if (!hasValue) return fail(std::string(el) + ": value is missing");
        // Equal times are refused as well: 0, 0.5, 0.5 fails at the third key. The first key may
        // lie anywhere from 0 to 1. The comparison is made on floats, so times that round to the
        // same float count as equal.
        if (!keys.empty() && !(k.time > keys.back().time))
            return fail(std::string(el) + ": times must increase from key to key");
        keys.push_back(k);
        m_at = eElement::Key;
    }

    void startSize(const XML_Char** attrs) {
        // The reference to the key list stays valid through the call, since no emitter or layer is
        // added while a key is read.
        startKey("Size", attrs, m_doc.emitters.back().layers.back().sizes,
                 [&](sSizeKey& k, std::string_view v) { return number("Size", "value", v, 0, 4096, k.size); });
    }

    void startColour(const XML_Char** attrs) {
        startKey("Color", attrs, m_doc.emitters.back().layers.back().colours, [&](sColourKey& k, std::string_view v) {
            if (readColour(v, k.channel)) return true;
            return badValue("Color", "value", "hexadecimal AARRGGBB or RRGGBB");
        });
    }

    // Gives a layer without keys one key at time 0, of size 16 or opaque white. This keeps the
    // promise in sLayerDef that neither list is empty.
    void endLayer() {
        auto& l = m_doc.emitters.back().layers.back();
        if (l.sizes.empty()) l.sizes.push_back({0, 16});
        if (l.colours.empty()) l.colours.push_back({0, {255, 255, 255, 255}});
    }

    sEffectDocument& m_doc;
    // Valid while run is parsing; fail needs it to stop the parse.
    XML_Parser m_parser = nullptr;
    eElement m_at = eElement::None;
    // Stays set after the root closes, when m_at is None again as it was before the root.
    bool m_rootSeen = false;
    // Empty while all is well. It is also the flag by which guard drops later events.
    std::string m_error;
};

}  // namespace

bool isSafeTextureName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    // Runs one step past the last character, so that the end closes the last segment as a
    // separator would. In "fx/smoke.png", i = 2 closes "fx" and i = 12 closes "smoke.png".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            // Where char is signed, the bytes of a non-ASCII letter are negative and would count
            // as control characters without this cast.
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7F || c == ':') return false;
            if (c != '/' && c != '\\') continue;
        }
        const std::string_view segment = name.substr(start, i - start);
        // An empty segment comes from a leading, doubled or trailing separator, so "/a", "a//b"
        // and "a/" are all refused. A name such as "..a" is not a parent step and passes.
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = i + 1;
    }
    return true;
}

bool parseEffectDocument(const char* data, std::size_t size, sEffectDocument& out, std::string& error) {
    out = {};
    if (size > kMaxFileBytes) {
        error = "Effect file is larger than 1 MiB";
        return false;
    }
    cReader reader(out);
    if (reader.run(data, size, error)) return true;
    // The reader fills out as it goes, so a fault halfway leaves emitters behind; the caller gets
    // an empty document instead.
    out = {};
    return false;
}

}  // namespace platform::particles
