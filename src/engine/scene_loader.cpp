/*
 * Turns a scene file into a Scene, throwing a SceneError that names the place when it meets
 * something it refuses. readSceneFile yields the text, parseSceneText the JSON document, and
 * parseScene the finished scene, building its objects recursively with buildObject. Materials are
 * read before objects because a visual looks its material up by name, and the behaviours' fields
 * are bound last, once templates and objects are all in the scene. Limits on bytes, nesting,
 * object count and drawn size stop an oversized scene along the way.
 */
#include "scene_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

#include "behaviour.h"
#include "drawer.h"
#include "engine.h"
#include "fields.h"
#include "json_numbers.h"

namespace engine {

namespace {

using nlohmann::json;

// Being marked as never returning lets callers such as oneOf end on a failure without a return
// value.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw SceneError(where + ": " + what); }

// Also settles that the value is an object, so callers can look fields up by key straight
// afterwards. An unknown key is an error, which makes a misspelt field show up instead of leaving
// a default in place.
void allowOnly(const json& obj, const std::set<std::string>& keys, const std::string& where) {
    if (!obj.is_object()) fail(where, "expected an object");
    for (const auto& [key, _] : obj.items())
        if (!keys.count(key)) fail(where + "." + key, "unknown field");
}

float number(const json& v, const std::string& where) {
    if (!v.is_number()) fail(where, "expected a number");
    // Checked before the conversion: a number such as 1e300 is valid JSON but has no finite 32-bit
    // float.
    if (!fitsFloat(v)) fail(where, "out of the 32-bit float range");
    return v.get<float>();
}

Vec2f vec2(const json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 2) fail(where, "expected [x, y]");
    return {number(v[0], where), number(v[1], where)};
}

// One number fills all three axes, so a scale of 2 gives {2, 2, 2}. Two numbers leave z at 0: [3,
// 4] gives {3, 4, 0}.
Vec3f vec3(const json& v, const std::string& where) {
    if (v.is_number()) {
        const float s = number(v, where);
        return {s, s, s};
    }
    if (!v.is_array() || (v.size() != 2 && v.size() != 3)) fail(where, "expected [x, y] or [x, y, z]");
    return {number(v[0], where), number(v[1], where), v.size() == 3 ? number(v[2], where) : 0.0f};
}

bool boolean(const json& v, const std::string& where) {
    if (!v.is_boolean()) fail(where, "expected true or false");
    return v.get<bool>();
}

std::string text(const json& v, const std::string& where) {
    if (!v.is_string()) fail(where, "expected a text");
    return v.get<std::string>();
}

// Only finds materials already in the scene, so they must be read before any visual. The scene
// keeps ownership of what the pointer refers to.
Material* material(const json& v, Scene& scene, const std::string& where) {
    auto name = text(v, where);
    auto* m = scene.findMaterial(name);
    if (!m) fail(where, "no material named '" + name + "'");
    return m;
}

// A text field that must be one of a few names, each standing for a value.
template <class T>
T oneOf(const json& d, const std::string& where, std::initializer_list<std::pair<const char*, T>> names,
        const char* expected) {
    // The comparison is exact, case included: "rect" names a shape and "Rect" is refused with the
    // expected list.
    const auto name = text(d, where);
    for (const auto& [n, value] : names)
        if (name == n) return value;
    fail(where, expected);
}

Visual parseVisual(const json& d, Scene& scene, const PictureBook& pictures, const std::string& where) {
    allowOnly(d,
              {"shape", "size", "color", "material", "radius", "outline", "outlineWidth", "picture", "pictureColor",
               "text", "textSize", "textColor", "align", "bold", "enabled", "pattern", "patternColor", "patternSpacing",
               "patternWidth"},
              where);
    // Fields left out of the file keep the defaults that Visual gives itself.
    Visual v;
    if (d.contains("shape"))
        v.shape = oneOf<Shape>(
            d["shape"], where + ".shape",
            {{"rect", Shape::Rect}, {"roundRect", Shape::RoundRect}, {"circle", Shape::Circle}, {"none", Shape::None}},
            "expected rect, roundRect, circle or none");
    if (d.contains("size")) v.size = vec2(d["size"], where + ".size");
    if (d.contains("color")) v.color = parseColor(d["color"], where + ".color");
    // Both pointers start at the same material, so the default still holds the file's choice if
    // the current one is changed later.
    if (d.contains("material")) v.material = v.defaultMaterial = material(d["material"], scene, where + ".material");
    if (d.contains("radius")) v.radius = number(d["radius"], where + ".radius");
    if (d.contains("outline")) v.outline = parseColor(d["outline"], where + ".outline");
    if (d.contains("outlineWidth")) v.outlineWidth = number(d["outlineWidth"], where + ".outlineWidth");
    if (d.contains("picture")) {
        v.picture = text(d["picture"], where + ".picture");
        // Checked here so that a wrong picture name stops the load with its place in the file,
        // rather than surfacing when the object is drawn.
        if (!pictures.known(v.picture)) fail(where + ".picture", "no picture named '" + v.picture + "'");
    }
    if (d.contains("pictureColor")) v.pictureColor = parseColor(d["pictureColor"], where + ".pictureColor");
    if (d.contains("text")) v.text = text(d["text"], where + ".text");
    if (d.contains("textSize")) v.textSize = number(d["textSize"], where + ".textSize");
    if (d.contains("textColor")) v.textColor = parseColor(d["textColor"], where + ".textColor");
    if (d.contains("align"))
        v.align = oneOf<Align>(d["align"], where + ".align",
                               {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}},
                               "expected left, center or right");
    if (d.contains("bold")) v.bold = boolean(d["bold"], where + ".bold");
    if (d.contains("enabled")) v.enabled = boolean(d["enabled"], where + ".enabled");
    if (d.contains("pattern"))
        v.pattern = oneOf<Pattern>(d["pattern"], where + ".pattern",
                                   {{"none", Pattern::None}, {"stripes", Pattern::Stripes}, {"hatch", Pattern::Hatch}},
                                   "expected none, stripes or hatch");
    if (d.contains("patternColor")) v.patternColor = parseColor(d["patternColor"], where + ".patternColor");
    if (d.contains("patternSpacing")) {
        v.patternSpacing = number(d["patternSpacing"], where + ".patternSpacing");
        // A spacing near nothing would draw without end.
        if (!(v.patternSpacing >= 0.01f)) fail(where + ".patternSpacing", "must be at least 0.01");
    }
    if (d.contains("patternWidth")) v.patternWidth = number(d["patternWidth"], where + ".patternWidth");
    return v;
}

// Reads a "swipe" entry too, as both bind a touch to an operation.
ButtonControl parseButton(const json& d, const std::string& where) {
    allowOnly(d, {"target", "behaviour", "operation", "argument", "autofocus", "back", "label", "onDown", "toggle"},
              where);
    ButtonControl b;
    // The operation is the one required field; the others fall back to the defaults of
    // ButtonControl.
    if (!d.contains("operation")) fail(where + ".operation", "missing");
    b.operation = text(d["operation"], where + ".operation");
    if (d.contains("target")) b.target = text(d["target"], where + ".target");
    if (d.contains("behaviour")) b.behaviour = text(d["behaviour"], where + ".behaviour");
    if (d.contains("argument")) {
        // An integer beyond 32 bits, such as 3000000000, is refused here. The argument is stored
        // as JSON, so it remains known whether a text or a number was given.
        if (!d["argument"].is_string() && !int32Of(d["argument"]))
            fail(where + ".argument", "expected a text or a 32-bit integer");
        b.argument = d["argument"];
    }
    if (d.contains("autofocus")) b.autofocus = boolean(d["autofocus"], where + ".autofocus");
    if (d.contains("back")) b.back = boolean(d["back"], where + ".back");
    if (d.contains("label")) b.label = text(d["label"], where + ".label");
    if (d.contains("toggle")) b.toggle = boolean(d["toggle"], where + ".toggle");
    if (d.contains("onDown")) b.onDown = boolean(d["onDown"], where + ".onDown");
    return b;
}

JoystickControl parseJoystick(const json& d, const std::string& where) {
    allowOnly(d, {"radius", "deadZone", "snapX", "snapY"}, where);
    JoystickControl j;
    if (d.contains("radius")) j.radius = number(d["radius"], where + ".radius");
    if (d.contains("deadZone")) j.deadZone = number(d["deadZone"], where + ".deadZone");
    if (d.contains("snapX")) j.snapX = boolean(d["snapX"], where + ".snapX");
    if (d.contains("snapY")) j.snapY = boolean(d["snapY"], where + ".snapY");
    return j;
}

// Refuses a visual drawn larger than a few canvases: the pictures of shapes and text grow with
// the square of their size. A template is measured in canvas pixels, as it is not placed yet.
void checkDrawnSize(const GameObject& o, const Camera& camera, const std::string& file, bool isTemplate) {
    if (o.visual) {
        const Visual& v = *o.visual;
        const Vec3f s = o.lossyScale();
        // World objects are measured through the camera: a size of 2 at scale 1.5 with 50 pixels
        // per unit is 150 pixels. Interface objects are already in canvas pixels.
        const float unit = isTemplate || o.inUi() ? 1 : camera.pixelsPerUnit;
        const std::string where = file + ": object '" + o.name + "'.visual";
        // The absolute value keeps a negative scale or size from slipping under the limits.
        auto across = [&](float value, float scale) { return std::fabs(value * scale * unit); };
        // Radius and outline are measured beside the size, as either can be large on a small
        // shape.
        const float widest = std::max(
            {across(v.size.x, s.x), across(v.size.y, s.y), across(v.radius, s.x), across(v.outlineWidth, s.x)});
        // Written so that a product beyond the float range (infinite) is refused too.
        if (!(widest <= kMaxDrawnPixels))
            fail(where, "drawn " + std::to_string(static_cast<double>(widest)) + " pixels across, more than the " +
                            std::to_string(static_cast<int>(kMaxDrawnPixels)) + " a visual may be");
        const float textPixels = across(v.textSize, s.y);
        if (!(textPixels <= kMaxTextPixels))
            fail(where + ".textSize",
                 "text drawn larger than " + std::to_string(static_cast<int>(kMaxTextPixels)) + " pixels");
        // A line of modest height can still be very wide when the text is long, so its width has a
        // check of its own.
        if (estimateTextWidth(v.text, textPixels, v.bold) > kMaxDrawnPixels)
            fail(where + ".text",
                 "a line drawn wider than " + std::to_string(static_cast<int>(kMaxDrawnPixels)) + " pixels");
    }
    // Runs whether or not this object has a visual, since a bare parent may hold children that are
    // drawn. Their lossyScale() takes in the parents' scales.
    for (const auto& c : o.children()) checkDrawnSize(*c, camera, file, isTemplate);
}

// Hands each behaviour the JSON entry that buildObject stored in sceneFields. finish() has to come
// after describe(), once the behaviour has named the fields it takes. Parents are bound before
// their children.
void bindOne(GameObject& o, Scene& scene, const std::string& where, std::vector<CopyLink>* links) {
    for (auto& b : o.behaviours) {
        Fields fields(b->sceneFields, scene, where + " '" + o.name + "', " + b->className(), &o, links);
        b->describe(fields);
        fields.finish();
    }
    for (const auto& c : o.children()) bindOne(*c, scene, where, links);
}

}  // namespace

// Three numbers make an opaque colour: [1, 0, 0] gets an alpha of 1.
Color parseColor(const json& v, const std::string& where) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) fail(where, "expected [r, g, b] or [r, g, b, a]");
    Color c{number(v[0], where), number(v[1], where), number(v[2], where), v.size() == 4 ? number(v[3], where) : 1.0f};
    return c;
}

std::string readSceneFile(const std::filesystem::path& file) {
    // Once a source is set, the disk is not tried as a fallback: a file the source does not have
    // is an error.
    if (const auto source = sceneFileSource()) {
        auto text = source(file);
        if (!text) fail(file.string(), "cannot be read");
        if (text->size() > kMaxSceneFileBytes)
            fail(file.string(),
                 "is larger than " + std::to_string(kMaxSceneFileBytes >> 20) + " MiB, too large for a scene");
        return std::move(*text);
    }
    // The error code overloads put a failure in ec, so that it is reported as a SceneError with
    // the file's name instead of escaping as a filesystem exception.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) fail(file.string(), "cannot be read: " + ec.message());
    // Opening a pipe or a device would wait or read without end; a folder has no text.
    if (std::filesystem::is_directory(status)) fail(file.string(), "is a folder, not a scene file");
    if (!std::filesystem::is_regular_file(status)) fail(file.string(), "is not a regular file");
    // The size is known before the file is opened, so a file over the limit is refused before any
    // memory is set aside for it.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) fail(file.string(), "cannot be read: " + ec.message());
    if (size > kMaxSceneFileBytes)
        fail(file.string(),
             "is larger than " + std::to_string(kMaxSceneFileBytes >> 20) + " MiB, too large for a scene");
    // C stdio rather than iostreams: the browser build then carries no stream or locale code.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.string().c_str(), "rb"), &std::fclose);
    if (!in) fail(file.string(), "cannot be read");
    std::string text(static_cast<std::size_t>(size), '\0');
    // Fewer bytes than the size may arrive, for instance if the file shrank in between. Resizing
    // to the count read cuts off the zero bytes the string was filled with.
    text.resize(std::fread(text.data(), 1, text.size(), in.get()));
    // A short read alone does not tell the end of the file from a failure, so the stream's error
    // flag is asked.
    if (std::ferror(in.get())) fail(file.string(), "cannot be read");
    return text;
}

namespace {

// Builds the document from the parser's events, in time and memory linear in the text: the
// library's own callback path rescans a parent list at the end of every object. It keeps the
// nesting bounded so that nothing later (copies, walks) recurses deeply either, refuses a key
// given twice in one object (the last would quietly win), and remembers the latest object name
// so that a message can say where in the file it went wrong.
class SceneSax {
public:
    // Keeps a reference to the file name, so the caller's string must outlive this object.
    explicit SceneSax(const std::string& file) : file_(file) {}

    // The finished document. While parsing runs, the pointers in open_ lead into it, so it must
    // not be moved before the end.
    json root;

    // The JSON library's reader calls these by its own names.
    // NOLINTBEGIN(readability-identifier-naming)
    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(json::number_integer_t v) { return value(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value(v); }
    bool number_float(json::number_float_t v, const std::string&) { return value(v); }
    bool string(json::string_t& v) {
        // The name has to be copied before the next statement moves the string away and value()
        // clears the flag.
        if (nameFollows_) lastName_ = v;
        return value(std::move(v));
    }
    bool binary(json::binary_t& v) { return value(std::move(v)); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Comes before the value it names, when the innermost open container is an object. The test
    // for a repeated key must precede object[k], which itself inserts the key with a null value.
    bool key(json::string_t& k) {
        auto& object = *open_.back();
        if (object.contains(k)) fail(file_, "the field \"" + k + "\" is given twice" + inside());
        nameFollows_ = k == "name";
        slot_ = &object[k];
        return true;
    }
    // The exception thrown by fail() passes straight out of sax_parse, so parseSceneText has no
    // failure result to look at.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // The library's own tag ("[json.exception.parse_error.101] ") means nothing to a reader.
        std::string what = e.what();
        if (auto tag = what.find("] "); what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos)
            what.erase(0, tag + 2);
        fail(file_, "bad JSON: " + what);
    }
    // NOLINTEND(readability-identifier-naming)

private:
    std::string inside() const { return lastName_.empty() ? std::string() : " inside object '" + lastName_ + "'"; }

    // Puts a finished value where it belongs and returns where it now lives.
    json* place(json&& v) {
        // Cleared for containers as well as plain values: in {"name": ["a"]} opening the list
        // resets the flag, so "a" is not taken for an object's name.
        nameFollows_ = false;
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        if (open_.back()->is_array()) {
            // Growing the array may move its earlier elements, but those are closed by now and
            // open_ no longer points at them. The address is therefore taken after the push.
            open_.back()->push_back(std::move(v));
            return &open_.back()->back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool value(json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(json&& container) {
        // Tested before the container is added, so exactly kMaxJsonDepth may be open at once and
        // one more is refused.
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth))
            fail(file_, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels" + inside());
        open_.push_back(place(std::move(container)));
        return true;
    }
    // The container was put into its parent when it opened, so closing only drops the pointer to
    // it. An empty open_ means the outermost value is complete.
    bool close() {
        open_.pop_back();
        return true;
    }

    const std::string& file_;
    // The containers still open, outermost first. The pointers own nothing; the values belong to
    // root.
    std::vector<json*> open_;
    // Where the next value of the innermost object goes. It is set by key() and used by the
    // place() call that follows.
    json* slot_ = nullptr;
    // True only between a "name" key and its value.
    bool nameFollows_ = false;
    std::string lastName_;
};

}  // namespace

// Expects the whole text at once. The result is moved out of the parser, which saves copying the
// document.
json parseSceneText(const std::string& text, const std::string& file) {
    SceneSax sax(file);
    json::sax_parse(text, &sax);
    return std::move(sax.root);
}

// Builds one object and, through itself, its children. References to other objects are not
// resolved here, because the rest of the scene may not exist yet; bindFields does that work
// afterwards. If anything throws, the unique_ptr frees what has been built so far.
std::unique_ptr<GameObject> buildObject(const json& d, const std::string& where, Scene& scene, Engine& engine,
                                        int depth) {
    allowOnly(d,
              {"name", "tag", "shown", "position", "scale", "ui", "anchor", "visual", "button", "joystick", "swipe",
               "landscape", "behaviours", "children", "keep", "announce"},
              where);
    if (!d.contains("name")) fail(where + ".name", "missing");
    auto o = std::make_unique<GameObject>();
    o->name = text(d["name"], where + ".name");
    // From here on messages carry the object's name. Children are given the plain "where", so
    // their messages name the child itself and not the chain of parents above it.
    const std::string here = where + " '" + o->name + "'";
    if (depth > kMaxObjectDepth)
        fail(here, "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels of children");
    if (d.contains("tag")) o->tag = text(d["tag"], here + ".tag");
    if (d.contains("shown")) o->setActive(boolean(d["shown"], here + ".shown"));
    // "announce": false has the same effect as leaving the field out, but a value that is not a
    // boolean is still refused.
    if (d.contains("announce") && boolean(d["announce"], here + ".announce")) o->announcing.emplace();
    if (d.contains("position")) o->localPosition = vec3(d["position"], here + ".position");
    if (d.contains("scale")) o->scale = vec3(d["scale"], here + ".scale");
    if (d.contains("ui")) o->ui = boolean(d["ui"], here + ".ui");
    if (d.contains("landscape")) {
        const auto& l = d["landscape"];
        // The missing position is looked for before unknown fields, so that the message can show
        // the whole expected form.
        if (!l.is_object() || !l.contains("position"))
            fail(here + ".landscape", "expected {\"position\": [x, y]} and an optional \"scale\"");
        allowOnly(l, {"position", "scale"}, here + ".landscape");
        GameObject::LandscapePlace place;
        place.position = vec2(l["position"], here + ".landscape.position");
        if (l.contains("scale")) place.scale = number(l["scale"], here + ".landscape.scale");
        // 4 is allowed and 0 is not. The test also covers the default scale when none is given.
        if (!(place.scale > 0 && place.scale <= 4))
            fail(here + ".landscape.scale", "expected a scale above 0, at most 4");
        o->landscape = place;
    }
    if (d.contains("anchor")) {
        const auto a = text(d["anchor"], here + ".anchor");
        if (a == "top")
            o->anchor = Anchor::Top;
        else if (a == "middle")
            o->anchor = Anchor::Middle;
        else if (a == "bottom")
            o->anchor = Anchor::Bottom;
        else if (a == "fill")
            o->anchor = Anchor::Fill;
        else
            fail(here + ".anchor", "expected top, middle, bottom or fill");
    }
    if (d.contains("keep")) o->keepAcrossLoads = boolean(d["keep"], here + ".keep");
    // The visual's material is looked up in the scene at this point, which is why parseScene fills
    // the materials first.
    if (d.contains("visual")) o->visual = parseVisual(d["visual"], scene, engine.pictures(), here + ".visual");
    if (d.contains("button")) o->button = parseButton(d["button"], here + ".button");
    if (d.contains("joystick")) o->joystick = parseJoystick(d["joystick"], here + ".joystick");
    if (d.contains("swipe")) o->swipe = parseButton(d["swipe"], here + ".swipe");
    if (d.contains("behaviours")) {
        const auto& list = d["behaviours"];
        if (!list.is_array()) fail(here + ".behaviours", "expected a list");
        for (const auto& bd : list) {
            if (!bd.is_object() || !bd.contains("class") || !bd["class"].is_string())
                fail(here + ".behaviours", "each entry needs a \"class\"");
            auto className = bd["class"].get<std::string>();
            auto b = engine.behaviours().create(className);
            // The factory gives null for a class it does not know, so this must be tested before b
            // is used.
            if (!b) fail(here + ".behaviours", "unknown behaviour '" + className + "'");
            // The whole entry is kept, "class" included, for bindOne to read once the scene is
            // complete.
            b->sceneFields = bd;
            // Must come before the push: moving b into the list leaves the local pointer null.
            engine.adopt(*b, *o, className);
            o->behaviours.push_back(std::move(b));
        }
    }
    if (d.contains("children")) {
        const auto& list = d["children"];
        if (!list.is_array()) fail(here + ".children", "expected a list");
        // Depth rises by one per level and is checked at the top of each call, before that
        // object's own children are built.
        for (const auto& cd : list) o->addChild(buildObject(cd, where, scene, engine, depth + 1));
    }
    return o;
}

// The object itself counts: a parent with two children, one of which has a child of its own, gives
// 4.
std::size_t objectsIn(const GameObject& o) {
    std::size_t n = 1;
    for (const auto& c : o.children()) n += objectsIn(*c);
    return n;
}

namespace {
// The objects a list of object descriptions makes, counted before any is built.
std::size_t described(const json& list) {
    // Counts in the JSON alone, so an oversized scene is refused before its objects take any
    // memory. A value that is not a list counts as 0 and a malformed entry as 1; reporting them is
    // left to readList and buildObject.
    std::size_t n = 0;
    if (!list.is_array()) return n;
    for (const auto& d : list) n += 1 + (d.is_object() && d.contains("children") ? described(d["children"]) : 0);
    return n;
}
}  // namespace

void bindFields(GameObject& o, Scene& scene, const std::string& where, std::vector<CopyLink>* links) {
    bindOne(o, scene, where, links);
}

// The order matters: materials before objects, the object count before building, and names and
// sizes before fields are bound. The scene is returned only when every step has passed; otherwise
// the exception frees it.
std::unique_ptr<Scene> parseScene(const json& doc, const std::string& name, const std::string& file, Engine& engine) {
    allowOnly(doc, {"camera", "background", "materials", "templates", "objects", "title"}, file);
    auto scene = std::make_unique<Scene>();
    if (doc.contains("title")) scene->title = text(doc["title"], file + ": title");
    scene->name = name;
    scene->file = file;
    // The camera has to be read before the drawn sizes are checked, as they depend on its pixels
    // per unit.
    if (doc.contains("camera")) {
        const auto& c = doc["camera"];
        allowOnly(c, {"centre", "pixelsPerUnit"}, file + ": camera");
        if (c.contains("centre")) scene->camera.centre = vec2(c["centre"], file + ": camera.centre");
        if (c.contains("pixelsPerUnit"))
            scene->camera.pixelsPerUnit = number(c["pixelsPerUnit"], file + ": camera.pixelsPerUnit");
    }
    if (doc.contains("background")) scene->background = parseColor(doc["background"], file + ": background");
    if (doc.contains("materials")) {
        const auto& mats = doc["materials"];
        if (!mats.is_object()) fail(file + ": materials", "expected an object of name: [r, g, b, a]");
        for (const auto& [key, value] : mats.items()) {
            auto m = std::make_unique<Material>();
            m->name = key;
            m->color = parseColor(value, file + ": materials." + key);
            // No entry is replaced here when the document comes from parseSceneText, which refuses
            // a key given twice.
            scene->materials[key] = std::move(m);
        }
    }
    auto readList = [&](const char* key, std::vector<std::unique_ptr<GameObject>>& out, bool templates) {
        if (!doc.contains(key)) return;
        const auto& list = doc[key];
        if (!list.is_array()) fail(file + ": " + key, "expected a list");
        for (const auto& d : list) {
            auto o = buildObject(d, file + ": " + (templates ? "template" : "object"), *scene, engine);
            // The mark is set on the top object of each entry; its children are reached through
            // it.
            o->isTemplate = templates;
            out.push_back(std::move(o));
        }
    };
    std::size_t objects = 0;
    for (const char* key : {"templates", "objects"})
        if (doc.contains(key)) objects += described(doc[key]);
    // Templates and objects share one limit, with children at any depth included.
    if (objects > kMaxSceneObjects)
        fail(file, "holds " + std::to_string(objects) + " objects, more than the " + std::to_string(kMaxSceneObjects) +
                       " a scene may hold");
    readList("templates", scene->templates, true);
    readList("objects", scene->roots, false);
    std::set<std::string> names;
    // Names must be unique across templates and objects together, since findObject returns the
    // first match and a second object of that name could not be reached.
    std::function<void(const GameObject&)> unique = [&](const GameObject& o) {
        if (!names.insert(o.name).second) fail(file + ": object '" + o.name + "'", "the name is used twice");
        for (const auto& c : o.children()) unique(*c);
    };
    for (const auto& o : scene->templates) unique(*o);
    for (const auto& o : scene->roots) unique(*o);
    // Sizes wait until the hierarchy stands, because an object's real scale includes its parents'.
    // The flag has templates measured in canvas pixels.
    for (const auto& o : scene->templates) checkDrawnSize(*o, scene->camera, file, true);
    for (const auto& o : scene->roots) checkDrawnSize(*o, scene->camera, file, false);
    // Gathered across templates and objects alike, so that checkCopyLinks sees the links of the
    // whole scene at once. It can run only after the last bindFields call.
    std::vector<CopyLink> links;
    for (auto& o : scene->templates) bindFields(*o, *scene, file + ": template", &links);
    for (auto& o : scene->roots) bindFields(*o, *scene, file + ": object", &links);
    checkCopyLinks(links);
    return scene;
}

}  // namespace engine
