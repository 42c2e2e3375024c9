// A statement's tree as the page draws it: one box a node, its children side by side below it
// and joined to it by lines (style.css);
// marked up as an ARIA tree (role tree, treeitem, group) and used from the keyboard as one:
// Up and Down move between the items shown, Right opens a node or goes to its first child,
// Left closes it or goes to its parent, Home and End, Enter or Space choose the node. All the
// text is put in as text.

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function condition(node) {
  return node.condition.map(([column, op, value]) => `${column}${op}${value}`).join(' AND ');
}

function columnList(node) {
  return node.columns.map(([name, newName]) => (newName ? `${name} ${newName}` : name)).join(', ');
}

// The operand as a label shows it: a relation by its name, anything else as "…".
function operand(tree, index) {
  const n = tree.nodes[index];
  return n && n.kind === 'relation' ? n.name + (n.new_name ? ` ${n.new_name}` : '') : '…';
}

// A node's label: its operator and what it holds.
export function label(tree, n) {
  switch (n.kind) {
    case 'relation':
      return n.name + (n.new_name ? ` ${n.new_name}` : '');
    case 'REST':
      return `REST ${operand(tree, n.children[0])} WHERE ${condition(n)}`;
    case '(...):':
      return `(${columnList(n)}): ${operand(tree, n.children[0])}`;
    default: {
      const where = n.condition.length ? ` WHERE ${condition(n)}` : '';
      return `${n.kind}${where}${n.new_name ? ` ${n.new_name}` : ''}`;
    }
  }
}

export function headingText(heading) {
  return heading ? `(${heading.map(([name, type]) => `${name} ${type}`).join(', ')})` : '';
}

// The tree of `statement` (its `tree` from the analysis); onChoose(node) when a node is chosen.
export function treeView(statement, onChoose, name) {
  const tree = statement.tree;
  const root = el('ul', 'tree');
  root.setAttribute('role', 'tree');
  root.setAttribute('aria-label', name);
  const items = [];

  function item(index, level) {
    const n = tree.nodes[index];
    const li = el('li', 'tree-item');
    li.setAttribute('role', 'treeitem');
    li.setAttribute('aria-level', String(level));
    li.setAttribute('aria-selected', 'false');
    li.tabIndex = -1;
    li.dataset.node = String(index);
    li.dataset.kind = n.kind;
    const box = el('div', 'node-box');
    box.append(el('span', 'node-label', label(tree, n)));
    if (n.heading) box.append(el('span', 'node-heading', headingText(n.heading)));
    li.append(box);
    items.push(li);
    if (n.children.length) {
      li.setAttribute('aria-expanded', 'true');
      const group = el('ul', 'tree-group');
      group.setAttribute('role', 'group');
      for (const c of n.children) group.append(item(c, level + 1));
      li.append(group);
    }
    box.addEventListener('click', (e) => {
      e.stopPropagation();
      choose(li);
    });
    return li;
  }

  function choose(li) {
    for (const other of items) other.setAttribute('aria-selected', String(other === li));
    focus(li);
    onChoose(tree.nodes[Number(li.dataset.node)], li);
  }

  // The item's box is brought into view, not the whole of the item (with its subtree).
  function focus(li) {
    for (const other of items) other.tabIndex = other === li ? 0 : -1;
    li.focus({ preventScroll: true });
    li.querySelector(':scope > .node-box').scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  function shown() {
    return items.filter((li) => {
      for (let p = li.parentElement.closest('[role=treeitem]'); p; p = p.parentElement.closest('[role=treeitem]')) {
        if (p.getAttribute('aria-expanded') === 'false') return false;
      }
      return true;
    });
  }

  root.append(item(tree.root, 1));
  items[0].tabIndex = 0;
  root.addEventListener('keydown', (e) => {
    const li = e.target.closest('[role=treeitem]');
    if (!li) return;
    const list = shown();
    const at = list.indexOf(li);
    const expanded = li.getAttribute('aria-expanded');
    let next = null;
    switch (e.key) {
      case 'ArrowDown': next = list[at + 1]; break;
      case 'ArrowUp': next = list[at - 1]; break;
      case 'Home': next = list[0]; break;
      case 'End': next = list.at(-1); break;
      case 'ArrowRight':
        if (expanded === 'false') li.setAttribute('aria-expanded', 'true');
        else if (expanded === 'true') next = li.querySelector('[role=treeitem]');
        break;
      case 'ArrowLeft':
        if (expanded === 'true') li.setAttribute('aria-expanded', 'false');
        else next = li.parentElement.closest('[role=treeitem]');
        break;
      case 'Enter':
      case ' ':
        choose(li);
        break;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
    if (next) focus(next);
  });
  return root;
}
