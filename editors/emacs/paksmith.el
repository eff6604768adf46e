;;; paksmith.el --- Definition files of Paksmith packs, with eglot  -*- lexical-binding: t -*-

;; A major mode for definition files (*.dat) and the set-up of eglot (Emacs
;; 28 and later, Debian's elpa-eglot) for `paksmith LSP'.  Load this file
;; from init.el, then M-x eglot in a definition file, or add
;;   (add-hook 'paksmith-dat-mode-hook #'eglot-ensure)
;; A pack is the nearest folder above the file with a .paksmith settings file
;; (so a pack outside version control is a project of its own).

;;; Code:

(require 'eglot)
(require 'project)

(defvar paksmith-program "paksmith"
  "The paksmith program the language server is started from.")

(defvar paksmith-dat-font-lock
  '(("^#.*$" . font-lock-comment-face)
    ("^-.*$" . font-lock-keyword-face)
    ("^\\([^=\n#-][^=\n]*\\)=" 1 font-lock-variable-name-face))
  "Comments, separators and keys of definition files.")

(define-derived-mode paksmith-dat-mode prog-mode "Paksmith"
  "Major mode for the definition files of Paksmith packs."
  (setq-local comment-start "#")
  (setq-local comment-start-skip "^#+ *")
  (setq-local font-lock-defaults '(paksmith-dat-font-lock)))

(add-to-list 'auto-mode-alist '("\\.dat\\'" . paksmith-dat-mode))

(add-to-list 'eglot-server-programs
             `(paksmith-dat-mode . ,(lambda (&rest _) (list paksmith-program "LSP"))))

(defun paksmith-project (dir)
  "The pack of DIR: the nearest folder above it holding a .paksmith file."
  (let ((root (locate-dominating-file dir ".paksmith")))
    (and root (cons 'transient root))))

(add-hook 'project-find-functions #'paksmith-project)

(provide 'paksmith)
;;; paksmith.el ends here
