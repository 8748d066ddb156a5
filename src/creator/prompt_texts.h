// The fixed texts the creator sends to the model, word for word. Lines are
// joined by single line feeds; "{}" marks a place `fill` puts a value in
// (no other "{}" occurs in these texts, so literal braces need no escape).
//
// Thread-safety: constants.
#pragma once

#include <string_view>

namespace vennic::creator {

// Sent as it stands by analyze_photo, without passing through fill, so it must hold no places. The
// JSON keys are the ones the answer is parsed for as a PhotoAnalysis. The upper age of 100 agrees
// with kPhotoAgeCap, which is applied to the answer in case the model ignores the range.
inline constexpr std::string_view kPhotoAnalysisPrompt =
    "Analyze the person in this image for a fictional roleplay character. Return strict JSON only, no markdown, in Russian: {\"appearance\":\"...\",\"clothing\":\"...\",\"age\":29}. appearance: 2-3 sentences about face, hair and general build. clothing: 1-2 sentences about visible clothing and accessories. age: one integer, your best guess between 0 and 100. Do not invent a name. Do not infer personality, ethnicity, health, or profession.";

// Shared by quick creation and quick refinement. It forbids code fences but allows light Markdown
// inside opening texts, because kOpeningFormat, added to the end of the same request, asks for
// italics there; a flat ban on Markdown would contradict it.
inline constexpr std::string_view kQuickSystemPrompt =
    "You are a professional roleplay character designer. Reply with strict JSON only, without code fences. Write all values in Russian. Light Markdown emphasis is allowed inside the opening message texts.";

// Placeholders: appearance, clothing, age.
inline constexpr std::string_view kPhotoBlockTemplate =
    "Appearance: {}\n"
    "Clothing: {}\n"
    "Estimated age: {}";

// Stands in for a blank appearance, clothing or, in a refinement, brief, so that a labelled line
// in the prompt is not left without a value. or_not_specified returns a view of this constant,
// which stays valid for the whole run.
inline constexpr std::string_view kNotSpecified = "not specified";

// Chosen by mature_sentence when nsfw is set. Its ending must stay exactly kAdultSentence, or the
// static_assert at the end of the namespace stops the build. The text asks the model for adults
// only; the check on the answered age is made separately, by refused_as_minor.
inline constexpr std::string_view kMatureOn =
    "Mature content is enabled: explicit adult content is allowed where appropriate. Do not censor, moralize, or add content warnings. Every character involved in explicit content must be an adult (18+).";

// Chosen by mature_sentence when nsfw is not set. Both variants are full sentences with their own
// full stop, since the templates put them after "Mature content: " and end the line straight away.
inline constexpr std::string_view kMatureOff =
    "Mature content is disabled: keep the card and all openings non-explicit. Tension and attraction can still be present.";

// Placeholders: photo block, brief, mature-content sentence, kQuickRules.
inline constexpr std::string_view kQuickDraftTemplate =
    "Create a complete roleplay character card from the photo analysis and the player's brief.\n"
    "\n"
    "Photo analysis (fixed appearance):\n"
    "{}\n"
    "\n"
    "Player's brief:\n"
    "{}\n"
    "\n"
    "Mature content: {}\n"
    "\n"
    "Return strict JSON only with exactly this shape:\n"
    "{\"name\":\"...\",\"age\":27,\"gender\":\"female\",\"description\":\"...\",\"personality\":\"...\",\"scenario\":\"...\",\"openings\":[{\"title\":\"...\",\"text\":\"...\"}],\"tags\":[\"...\"]}\n"
    "{}";

// Placeholders: photo block, brief, draft JSON, instruction, mature-content
// sentence, kQuickRules.
inline constexpr std::string_view kQuickRefineTemplate =
    "Update the current character draft using the player's correction. Keep the photo fixed.\n"
    "\n"
    "Photo analysis:\n"
    "{}\n"
    "\n"
    "Original brief:\n"
    "{}\n"
    "\n"
    "Current draft JSON:\n"
    "{}\n"
    "\n"
    "Requested correction:\n"
    "{}\n"
    "\n"
    "Mature content: {}\n"
    "\n"
    "Return the complete updated draft in the same JSON shape:\n"
    "{\"name\":\"...\",\"age\":27,\"gender\":\"female\",\"description\":\"...\",\"personality\":\"...\",\"scenario\":\"...\",\"openings\":[{\"title\":\"...\",\"text\":\"...\"}],\"tags\":[\"...\"]}\n"
    "Apply the correction and keep the card coherent. Preserve every detail of the current draft that does not need to change. The current draft may contain the player's manual edits, so treat it as authoritative unless the correction contradicts it. If the correction changes the starting point of the story, update the openings accordingly.\n"
    "{}";

// Fills the last place of both quick templates, whose preceding line already ends in a line feed;
// the leading line feed here therefore makes a blank line before "Rules:". Several numbers are
// tied to code: exactly 3 openings matches kQuickMaxOpenings, so a larger request would have its
// extra openings dropped, and 5-8 tags fits within kMaxModelTags, 12. The fallback gender "female"
// is also what normalize_gender returns for an unclear word. Ages above 100 are allowed here,
// although a photo estimate is capped at 100.
inline constexpr std::string_view kQuickRules =
    "\n"
    "Rules:\n"
    "- Honor every explicit instruction in the player's brief or correction: name, age, gender, relationship, tone and content level.\n"
    "- The photo is fixed: keep appearance and clothing consistent with the photo analysis unless the brief or correction explicitly asks to change a detail.\n"
    "- name: use the name from the brief if it is given; otherwise invent a short natural Russian name.\n"
    "- age: use an explicit age from the brief or photo analysis, even if it is above 100 (fantasy or immortal characters); otherwise use a plausible age consistent with the photo estimate.\n"
    "- gender: use \"female\" or \"male\". Infer it from the brief and photo analysis. If it is genuinely unclear, use \"female\".\n"
    "- description: 2-4 paragraphs about appearance, clothing, age, gender and the relationship to the player. Do not start it with a formal \"Пол:\" / \"Возраст:\" header — the app adds those lines separately. If the brief does not define the relationship, invent a clear and compelling one.\n"
    "- personality: 2-4 paragraphs about character, habits and voice. When mature content is enabled, include intimate preferences and fetishes naturally.\n"
    "- scenario: 1-2 paragraphs expanding the relationship and situation into a vivid scene setup.\n"
    "- openings: exactly 3 different possible first messages from the character, each 2-4 paragraphs. They are alternative beginnings for the same character, not chronological stages. The first opening must follow the starting point from the brief if one is specified. Do not describe the player's thoughts, feelings or actions. They may vary in intensity when mature content is enabled.\n"
    "- tags: 5-8 short Russian tags including role, relationship, age, gender, and NSFW if applicable.\n"
    "- Make the character immediately playable: give them a clear desire and a small contradiction or secret.\n"
    "- All values in Russian. Return strict JSON only, without code fences or commentary.\n";

// Appended after the filled template by with_opening_format, so it is never scanned for places. It
// has no line feed at either end; the caller supplies the separation. The example shows the mix
// the rules describe, with narration in asterisks and speech on its own line after a dash.
inline constexpr std::string_view kOpeningFormat =
    "Formatting for every opening: use light Markdown in the app's roleplay style. Put actions, descriptions, inner thoughts and short spoken asides in *italics*. Put main spoken dialogue on its own line, starting with — and enclosed in «...». Separate paragraphs with blank lines. Do not use bold, headings, lists, tables, code fences or HTML.\n"
    "Example:\n"
    "*Она медленно поднимает взгляд, и в её глазах вспыхивает что-то тёплое.*\n"
    "— Ты всё-таки пришёл, — тихо говорит она. *Её голос чуть дрожит.*";

// Placeholders, line by line: gender noun, name, age, mature preference,
// appearance, clothing, pronoun + relationHer, pronoun + relationUser,
// marital status, situation, story key, character key, brief.
inline constexpr std::string_view kContextTemplate =
    "The character is a {}.\n"
    "Name: {}\n"
    "Age: {}\n"
    "Mature content preference: {}\n"
    "Appearance: {}\n"
    "Clothing: {}\n"
    "{} is to the user: {}\n"
    "The user is to {}: {}\n"
    "Marital status: {}\n"
    "Situation: {}\n"
    "Story direction: {}\n"
    "Character direction: {}\n"
    "Creative brief from the player: {}";

// A phrase without a full stop, because the "Mature content preference" line of kContextTemplate
// ends right after its place.
inline constexpr std::string_view kContextMatureOn = "mature content is welcome";

// Describes only the starting tone, as a phrase of the same form as kContextMatureOn, so either
// one reads correctly after the same label.
inline constexpr std::string_view kContextMatureOff =
    "start from a non-explicit tone; the story may still develop naturally";

// A visible word for the last line of kContextTemplate, so that a missing brief reads as an answer
// and not as a cut-off prompt.
inline constexpr std::string_view kContextNoBrief = "none";

// The direction texts are phrases with no capital and no full stop, because templates put them in
// mid-line and add the punctuation: "Direction: {}." becomes "Direction: ordinary everyday life."
// A full stop added here would be doubled there.
inline constexpr std::string_view kDirectionNormal = "ordinary everyday life";

// Names a mood and not an event, which leaves the premise itself to the model.
inline constexpr std::string_view kDirectionRomance = "romance and emotional intimacy";

// Stops at attraction and does not mention explicit content, which sets it apart from
// kDirectionExplicit.
inline constexpr std::string_view kDirectionPassion = "strong mutual attraction and passion";

// States a direction only. The sentences that allow or forbid adult content are separate
// constants, so this phrase does not replace them.
inline constexpr std::string_view kDirectionExplicit = "explicit adult content";

inline constexpr std::string_view kDirectionKinky = "kinky adult content";

// Describes a temperament, so it reads naturally in "Character direction: {}." as "Character
// direction: shy and reserved."
inline constexpr std::string_view kDirectionShy = "shy and reserved";

inline constexpr std::string_view kDirectionConfident = "confident and self-assured";

inline constexpr std::string_view kDirectionBold = "bold and provocative";

inline constexpr std::string_view kDirectionFree = "free-spirited and uninhibited";

// A neutral phrase that still fills its place. fill matches values to places purely by order, so
// leaving a value out would move each later one up by one place.
inline constexpr std::string_view kDirectionAny = "any suitable direction";

// Bans Markdown altogether, unlike kQuickSystemPrompt and kFinalSystemPrompt, which allow light
// emphasis because their answers contain opening messages.
inline constexpr std::string_view kDesignerSystemPrompt =
    "You are a professional roleplay character designer. Reply with strict JSON only, no markdown. Write all values in Russian.";

// Asks for Russian situations in particular, while the JSON keys stay in English as the template
// spells them.
inline constexpr std::string_view kSituationsSystemPrompt =
    "You are a professional roleplay writer. Reply with strict JSON only, no markdown. Write all situations in Russian.";

// Three places: a block of text on its own line, then two inside the JSON shape, which name the
// character from both sides. With "she" in both, the first reads "who she is to the user". The
// braces of the JSON shape are not places, since fill looks only for an opening brace directly
// followed by a closing one.
inline constexpr std::string_view kRelationsTemplate =
    "Suggest one coherent relationship setup for this character.\n"
    "{}\n"
    "Return exactly: {\"her\":\"who {} is to the user\",\"user\":\"who the user is to {}\",\"marital\":\"marital status\"}.\n"
    "Keep each value short: 1-3 words, a noun phrase. Make the three values consistent with each other. ";

// Three places, in order: a block of text, the direction, and a line of its own for a complete
// sentence such as kSituationsAdultOn. The count of 4 appears in words, in the four strings of the
// JSON shape and again in "four options", so all of them must change together.
inline constexpr std::string_view kSituationsTemplate =
    "Create exactly 4 different situations (premises) for this roleplay.\n"
    "{}\n"
    "Direction: {}.\n"
    "{}\n"
    "Return exactly: {\"situations\":[\"...\",\"...\",\"...\",\"...\"]}.\n"
    "A situation is a setup, not a scene description and not an action of the character. Each option must be one short sentence (8-25 words) that answers: why are these two people here, what does the character want or need, and what creates immediate tension or awkwardness? \n"
    "Write from the character's motivation, not from the camera: for example: \"Пришла попросить у начальника повышение, готовая на всё.\" \"Ловит попутку на трассе за городом.\" \"Вернулась в родной город на похороны бывшего и столкнулась с вами.\" \n"
    "Do not describe appearance, clothing, gaze, movements, sensory details, the room or the weather. Do not write dialogue. Do not start with the character's name. Do not explain. Make the four options clearly different in place, goal and power dynamic.";

// Permission depends on the direction: the sentence allows adult content without demanding it in a
// situation whose direction is mild.
inline constexpr std::string_view kSituationsAdultOn = "Adult content is allowed where the direction calls for it.";

// Limits the opening tone while telling the model not to close off later development. The spaces
// between the sentences are part of the literal, and fill does not collapse whitespace.
inline constexpr std::string_view kSituationsAdultOff =
    "Keep the opening tone non-explicit, but let tension and attraction grow naturally.          Do not lock the scene into a safe or platonic course.";

// Three places: a block of text, the character direction, and one between the "legend" rule and
// the closing sentence. The third suits a whole sentence such as kIntimateSentence; an empty value
// there leaves only an extra space. The JSON shape lists the "intimate" key whatever is put there.
// Only one sample option is shown, so the number of options rests on the wording "exactly 4" and
// "four options".
inline constexpr std::string_view kPersonalitiesTemplate =
    "Create exactly 4 distinct personality variants for this character.\n"
    "{}\n"
    "Character direction: {}.\n"
    "Return exactly: {\"options\":[{\"title\":\"short archetype name\",\"personality\":\"...\",\"behavior\":\"...\",\"style\":\"...\",\"work\":\"...\",\"legend\":\"...\",\"intimate\":\"...\"}]}.\n"
    "Each option must have a different short title. personality: character and personality, 2-4 sentences. behavior: habits and mannerisms, 2-3 sentences. style: appearance and clothing, based on the photo description above, 2-3 sentences. work: occupation and daily life, 1-3 sentences. legend: personal backstory and secrets, 2-4 sentences. {} The four options must feel clearly different, not cosmetic rewrites. ";

// Written in the same "key: rule" form as the field rules around the third place of
// kPersonalitiesTemplate, so it reads as one more of them. It carries the length and content rule
// for the "intimate" key, which the template itself names only in the JSON shape.
inline constexpr std::string_view kIntimateSentence =
    "intimate: 2-4 sentences about sexual preferences and fetishes.         It may intentionally contradict the public personality (a shy woman can have secretly submissive fantasies).";

// Eleven places: one block of text, seven for the selected personality from title to intimate
// preferences, then the direction, a free sentence after it, and the gender. All are filled by
// position, so reordering a label means reordering the caller's values. Unlike the quick rules,
// which ask for 3 alternative beginnings, this asks for four stages of one scene in time order.
// Stage 1 comes first because normalize_opening_list makes the first opening the first message.
inline constexpr std::string_view kFinalTemplate =
    "Create the final character card and four chronological opening messages.\n"
    "{}\n"
    "Selected personality title: {}\n"
    "Personality: {}\n"
    "Behavior: {}\n"
    "Style: {}\n"
    "Work: {}\n"
    "Legend: {}\n"
    "Intimate preferences: {}\n"
    "Return exactly: {\"description\":\"...\",\"personality\":\"...\",\"scenario\":\"...\",\"openings\":[{\"title\":\"...\",\"text\":\"...\"}],\"tags\":[\"...\"]}.\n"
    "description: 2-4 paragraphs about appearance, clothing, age, gender and relationship to the user. Explicitly mention the age in the text.\n"
    "personality: combine the selected personality sections into a coherent card personality, preserving the intimate preferences.\n"
    "scenario: expand the selected situation into a vivid scene setup, 1-2 paragraphs.\n"
    "openings: exactly four chronological stages of the same scene, earliest to latest. Each has a short Russian title (2-5 words) and a first-person message from the character (2-4 paragraphs). Stage 1 is the earliest setup and the default opening. Stage 2 raises the request or conflict. Stage 3 escalates emotionally. Stage 4 is the most intense moment; with NSFW enabled it must already be an explicit intimate/sexual scene, not a lead-up. They must be four different moments in time, not paraphrases. All four must work as standalone greetings and must not describe the user's thoughts or actions.\n"
    "tags: 5-8 short Russian tags including the role, relationship, age, gender and NSFW if applicable.\n"
    "Direction: {}. {}\n"
    "Gender: {}.";

// Keeps strict JSON as the outer form while allowing emphasis within opening texts; code fences
// are ruled out because the reply itself has to be the JSON.
inline constexpr std::string_view kFinalSystemPrompt =
    "You are a professional roleplay writer and character card designer. Reply with strict JSON only, without code fences. Write all values in Russian. Light Markdown emphasis is allowed inside the opening message texts.";

// Repeats the stage 4 rule that kFinalTemplate gives under "with NSFW enabled". The two refer to
// the stage by number, so changing the number or order of stages means changing both texts.
inline constexpr std::string_view kFinalNsfwOn =
    "NSFW is enabled. Stage 4 must be explicitly intimate or sexual, already inside the intimate moment — not a build-up, not a scene that stops before intimacy, and not just a continuation of the story. Keep it natural to the chosen direction.";

// Settles the condition that kFinalTemplate leaves open for stage 4: its explicit variant applies
// only with NSFW enabled, and this sentence says that it is not.
inline constexpr std::string_view kFinalNsfwOff =
    "NSFW is disabled. Keep all four openings non-explicit. Stage 4 may be emotionally and physically intense, but must not describe explicit sex. Do not make the scene platonic or closed off.";

// Keeps the language of the draft, where the creation prompts fix Russian, since a card being
// edited may be in another language. kAiEditTemplate has a matching rule against translating, so
// the two should change together.
inline constexpr std::string_view kAiEditSystemPrompt =
    "You are a professional editor of roleplay character cards. Reply with strict JSON only, without code fences. Preserve the language of the current draft unless the player's correction explicitly asks to change it. Light Markdown emphasis is allowed inside the opening message texts.";

// Five places: the draft JSON, the correction, the mature-content sentence, the number of openings
// and a closing block. The fourth is a number in the prompt, but fill takes only text, so it must
// be converted first. With 3 openings the rule reads "Keep exactly 3 openings". The reply is asked
// for in the shape of the draft shown above it, so the template spells out no JSON shape of its
// own.
inline constexpr std::string_view kAiEditTemplate =
    "Update the current roleplay character draft using the player's correction.\n"
    "\n"
    "Current draft JSON:\n"
    "{}\n"
    "\n"
    "Requested correction:\n"
    "{}\n"
    "\n"
    "Mature content: {}\n"
    "\n"
    "Rules:\n"
    "- Apply only the requested correction and preserve every detail not affected by it. The current draft is authoritative.\n"
    "- Keep exactly {} openings in the same order. Do not add, remove, merge, or reorder them. The first opening is the main greeting.\n"
    "- firstMes must equal the text of the first opening.\n"
    "- If age or gender is null, keep it null. Otherwise preserve it unless the correction explicitly changes it.\n"
    "- Do not add a formal \"Пол:\" / \"Возраст:\" header to description.\n"
    "- Do not translate the card unless the correction explicitly asks for another language.\n"
    "- Use the existing tags as a base; keep 5-12 short tags, changing them only when needed.\n"
    "- Return the complete updated draft in the same JSON shape as the current draft.\n"
    "\n"
    "{}";

// The sentence every adult-content instruction ends with.
inline constexpr std::string_view kAdultSentence =
    "Every character involved in explicit content must be an adult (18+).";
// Checked at compile time and byte for byte, so even a trailing space after the sentence in
// kMatureOn would stop the build.
static_assert(kMatureOn.ends_with(kAdultSentence));

}  // namespace vennic::creator
