// The rule block that ends every main suggestion prompt, written out once
// for the tests that compare whole prompts with expected texts.
#pragma once

namespace vennic::suggest::golden {

// The text starts with two line breaks, one right after the opening parenthesis and one for the
// empty line, and has none after "nothing else.". Whole prompts are compared, so these breaks, the
// blanks and the punctuation count as much as the words. The raw string ends at the first closing
// parenthesis followed by a double quote, so that pair must not appear inside a rule.
inline constexpr const char* kHardRules = R"(

Hard rules:
- Write only the player's message. Never write Mira's reply, thoughts, feelings, reactions or next action. Stop before Mira responds.
- For new suggestions: first person, present tense, ready to send. Do not use 'Пользователь', 'User', 'Player', 'Игрок' or the player's name as a third-person subject.
- For improve: preserve the draft's person, intent, facts and voice; do not convert a third-person draft into first person.
- Do not ignore or contradict the player's last message. Answer the character's last question when there is one.
- Each variant must be ready to send, have no labels, surrounding quotes, meta or explanations, and be no longer than 3 sentences (for improve, stay close to the draft length).
- Do not invent new characters, locations or major plot events. Do not decide the outcome of the player's action.
- Make the four variants genuinely different: direct answer, physical action, emotional beat, question or provocation. Adapt the mix to the category.
- Every variant must contain one concrete detail from the scene, not generic filler.

Write every variant in Russian. Return exactly four variants wrapped like <1>...</1>, <2>...</2>, <3>...</3>, <4>...</4> and nothing else.)";

}  // namespace vennic::suggest::golden
