package com.pelmora.web3d
{
	import flash.display.*;
	import flash.events.*;
	import flash.geom.Rectangle;
	import flash.net.URLLoader;
	import flash.net.URLRequest;
	import flash.utils.clearTimeout;
	import flash.utils.setTimeout;
	import flash.utils.getTimer;
	import flash.external.ExternalInterface;
	import flash.media.Sound;
	import flash.media.SoundChannel;
	import flash.net.navigateToURL;
	import flash.text.TextField;
	import flash.text.TextFieldAutoSize;
	import flash.text.TextFormat;
	import flash.ui.ContextMenu;
	import flash.ui.ContextMenuItem;

	/**
	 * The 360-degree player: the root turn rotating by itself or by hand, the magnifier, the
	 * branches entered by their gesture or from the thumbnail strip, logo, text and music.
	 * Page parameters: target (a data folder, relative to the player), showFrameBorder,
	 * locale and autoRotateDelay. Without target the animation is the one compiled in.
	 */
	[SWF(backgroundColor="0x00FFFFFF", frameRate="30")]
	public class Vir3OZodudi extends Sprite
	{
		private static const OPERATION_AUTO_ROTATE:int = 1;
		private static const OPERATION_MANUAL_ROTATE:int = 2;
		private static const OPERATION_MAGNIFY:int = 3;
		private static const TOOLBAR_HEIGHT:int = 44;
		private static const BORDER_WIDTH:int = 5;
		/** Mouse travel that makes a press a drag rather than a click. */
		private static const DRAG_THRESHOLD:int = 6;

		private var version:Version = new Version();
		private var locale:Locale;
		private var animationDataLoader:AnimationDataLoader;
		private var initIntervalId:int = -1;
		/** The key frames being shown: the root's turn, or the parent frame and a branch. */
		private var images:Array = new Array();
		private var targetBaseURL:String = null;
		private var operation:int = OPERATION_AUTO_ROTATE;
		private var sourceImageWidth:int = 0;
		private var sourceImageHeight:int = 0;
		private var model:Model = new Model();
		private var logo:Logo = new Logo();
		private var playerFrame:Shape = new Shape();
		private var preLoader:PreLoader;
		private var imageContainer:Sprite = new Sprite();
		private var subSequenceManager:SubSequenceManager = null;
		private var aboutButton:ToolButton = null;
		private var autoRotateButton:ToolButton;
		private var manualRotateButton:ToolButton;
		private var magnifierButton:ToolButton;
		private var toolBar:Sprite = new Sprite();
		private var speedSlider:SpeedSlider = new SpeedSlider();
		private var mousePreviousX:Number = 0;
		private var mousePreviousY:Number = 0;
		private var manualRotateSpeed:int = 3;
		private var magnifier:Magnifier = new Magnifier();
		private var musicButton:ToolButton = null;
		private var fullScreenButton:ToolButton;
		private var tooltip:TextField = new TextField();
		private var systemMessage:TextField = new TextField();
		private var menu:ContextMenu = null;

		private var picture:Bitmap = new Bitmap(null, "auto", true);
		private var currentIndex:int = 0;
		private var ready:Boolean = false;
		private var lastStepTime:int = 0;
		/** Branch playback: +1 into the branch, -1 back to its parent frame, 0 still. */
		private var branchDirection:int = 0;
		private var autoRotateTimeoutId:int = -1;
		private var messageTimeoutId:int = -1;
		private var pressed:Boolean = false;
		private var pressX:Number = 0;
		private var pressY:Number = 0;
		private var dragTravel:Number = 0;
		private var gestureDecided:Boolean = false;
		private var music:Sound = null;
		private var musicChannel:SoundChannel = null;
		private var musicPlaying:Boolean = false;
		private var navigateLink:TextField = null;

		public function Vir3OZodudi()
		{
			locale = new LocaleChinese();
			model.zelHome = "";
			applyPlayerSettings();
			readParameters();
			initIntervalId = setTimeout(init, 0);
		}

		private function applyPlayerSettings():void
		{
			model.bShowPelmoraMenu = false;
			model.showAboutButton = false;
		}

		private function readParameters():void
		{
			var parameters:Object = loaderInfo.parameters;
			if (parameters.locale == "LocaleEnglish")
				locale = new LocaleEnglish();
			else if (parameters.locale != null)
				locale = new LocaleChinese();
			if (parameters.showFrameBorder == "false")
				model.showFrameBorder = false;
			if (parameters.autoRotateDelay != null)
			{
				var delay:int = parseInt(String(parameters.autoRotateDelay));
				if (!isNaN(delay) && delay >= 0)
					model.autoRotateDelay = delay;
			}
			if (parameters.target != null && String(parameters.target).length > 0)
			{
				var target:String = String(parameters.target);
				targetBaseURL = resolveURL(target.charAt(target.length - 1) == "/" ? target : target + "/");
			}
		}

		/** Waits, 500 ms at a time, until the page has given the stage its size. */
		private function init():void
		{
			initIntervalId = -1;
			if (stage == null || stage.stageWidth == 0 || stage.stageHeight == 0)
			{
				initIntervalId = setTimeout(init, 500);
				return;
			}
			stage.scaleMode = StageScaleMode.NO_SCALE;
			stage.align = StageAlign.TOP_LEFT;
			preLoader = new PreLoader(locale.loading);
			buildDisplay();
			stage.addEventListener(Event.RESIZE, resizeListener);
			stage.addEventListener(FullScreenEvent.FULL_SCREEN, fullScreenHandler);
			stage.addEventListener(MouseEvent.MOUSE_UP, onStageMouseUp);
			offerPlayerState();
			if (targetBaseURL != null)
				animationDataLoader = new XmlAnimationDataLoader(model, version, logo, preLoader, animationDataLoaded,
					showLoadFailure, targetBaseURL);
			else
				animationDataLoader = new StaticAnimationDataLoader(model, version, logo, preLoader, animationDataLoaded);
			resizeStage();
			animationDataLoader.load();
		}

		private function buildDisplay():void
		{
			addChild(playerFrame);
			imageContainer.addChild(picture);
			imageContainer.addChild(logo);
			imageContainer.addChild(magnifier);
			// Presses are taken on the stage and kept when they fall on the picture: the object
			// under a mouse that has just arrived may not be known yet.
			stage.addEventListener(MouseEvent.MOUSE_DOWN, onImageMouseDown);
			// Moves are followed on the whole stage, so a drag may leave the picture.
			stage.addEventListener(MouseEvent.MOUSE_MOVE, onImageMouseMove);
			imageContainer.addEventListener(MouseEvent.ROLL_OUT, function(event:MouseEvent):void { magnifier.hide(); });
			addChild(imageContainer);
			addChild(toolBar);
			addChild(preLoader);
			for each (var field:TextField in [tooltip, systemMessage])
			{
				field.autoSize = TextFieldAutoSize.LEFT;
				field.selectable = false;
				field.mouseEnabled = false;
				field.background = true;
				field.backgroundColor = 0xffffe1;
				field.border = true;
				field.borderColor = 0x7a8ea2;
				field.defaultTextFormat = new TextFormat("_sans", 12, 0x000000);
				field.visible = false;
				addChild(field);
			}
			buildMenu();
		}

		private function buildMenu():void
		{
			try
			{
				menu = new ContextMenu();
				menu.hideBuiltInItems();
				var about:ContextMenuItem = new ContextMenuItem("Web 3D " + version.toString());
				menu.customItems.push(about);
				if (model.bShowPelmoraMenu && model.zelHome.length > 0)
				{
					about.addEventListener(ContextMenuEvent.MENU_ITEM_SELECT, function(event:Event):void { openHome(); });
				}
				contextMenu = menu;
			}
			catch (error:Error)
			{
				menu = null;  // a player without context menus
			}
		}

		private function animationDataLoaded():void
		{
			var root:Sequence = animationDataLoader.getRoot();
			if (root == null || root.keyFrames.length == 0)
			{
				showSystemMessage(locale.noAnimation, 0);
				return;
			}
			model.rootSequence = root;
			model.currentSequence = root;
			initAnimation();
		}

		private function showLoadFailure(what:String):void
		{
			preLoader.hideLoaderTip();
			showSystemMessage(locale.dataLoadFailed + what, 0);
		}

		public static function isHttpURL(url:String):Boolean
		{
			var lower:String = url.toLowerCase();
			return lower.indexOf("http://") == 0 || lower.indexOf("https://") == 0;
		}

		/** Relative addresses are taken from the player's own folder, wherever the page is. */
		private function resolveURL(url:String):String
		{
			if (isHttpURL(url) || url.indexOf(":") > 0 || url.charAt(0) == "/")
				return url;
			var own:String = loaderInfo.url;
			var end:int = own.indexOf("?");
			if (end >= 0)
				own = own.substring(0, end);
			return own.substring(0, own.lastIndexOf("/") + 1) + url;
		}

		private function initAnimation():void
		{
			var first:KeyFrame = model.rootSequence.keyFrames[0];
			sourceImageWidth = first.smallImage.width;
			sourceImageHeight = first.smallImage.height;
			logo.setPictureSize(sourceImageWidth, sourceImageHeight);
			buildToolBar();
			if (model.hasSubSequence)
			{
				subSequenceManager = new SubSequenceManager(model.imageSnapshotThumbnail, model.branchSequences(), playBranchFromStrip);
				addChildAt(subSequenceManager, getChildIndex(toolBar));
			}
			if (model.hasMusic)
			{
				music = new Sound();
				music.addEventListener(IOErrorEvent.IO_ERROR, function(event:Event):void { setMusicPlaying(false); });
				music.load(new URLRequest(resolveURL(model.musicURL)));
				setMusicPlaying(true);
			}
			showRoot(0);
			ready = true;
			resizeStage();
			addEventListener(Event.ENTER_FRAME, onEnterFrame);
			if (model.autoRotateDelay > 0)
			{
				setupOperation(OPERATION_MANUAL_ROTATE);
				scheduleAutoRotate();
			}
			else
			{
				setupOperation(OPERATION_AUTO_ROTATE);
			}
		}

		private function buildToolBar():void
		{
			autoRotateButton = addToolButton(ToolButton.AUTO_ROTATE, locale.autoRotate);
			manualRotateButton = addToolButton(ToolButton.MANUAL_ROTATE, locale.manualRotate);
			magnifierButton = addToolButton(ToolButton.MAGNIFIER, locale.magnifier);
			speedSlider.addEventListener(Event.CHANGE, function(event:Event):void { lastStepTime = getTimer(); });
			toolBar.addChild(speedSlider);
			if (model.hasMusic)
				musicButton = addToolButton(ToolButton.MUSIC, locale.music);
			fullScreenButton = addToolButton(ToolButton.FULL_SCREEN, locale.fullScreen);
			if (model.showAboutButton)
				aboutButton = addToolButton(ToolButton.ABOUT, locale.about);
			if (model.navigateText.length > 0)
			{
				navigateLink = new TextField();
				navigateLink.autoSize = TextFieldAutoSize.LEFT;
				navigateLink.selectable = false;
				navigateLink.defaultTextFormat = new TextFormat("_sans", 13, 0x1a4f9c, false, false, true);
				navigateLink.text = model.navigateText;
				navigateLink.addEventListener(MouseEvent.CLICK, function(event:MouseEvent):void
				{
					if (model.navigateURL.length > 0)
						navigateToURL(new URLRequest(model.navigateURL), "_blank");
				});
				toolBar.addChild(navigateLink);
			}
		}

		private function addToolButton(kind:String, tip:String):ToolButton
		{
			var button:ToolButton = new ToolButton(kind, tip);
			button.addEventListener(MouseEvent.MOUSE_UP, onScreenButtonMouseUp);
			button.addEventListener(MouseEvent.ROLL_OVER, function(event:MouseEvent):void
			{
				button.setHovered(true);
				showTooltip(button);
			});
			button.addEventListener(MouseEvent.ROLL_OUT, function(event:MouseEvent):void
			{
				button.setHovered(false);
				tooltip.visible = false;
			});
			toolBar.addChild(button);
			return button;
		}

		private function showTooltip(button:ToolButton):void
		{
			tooltip.text = button.tip;
			tooltip.x = Math.max(0, Math.min(toolBar.x + button.x, stage.stageWidth - tooltip.width));
			tooltip.y = toolBar.y - tooltip.height - 2;
			tooltip.visible = true;
		}

		private function onScreenButtonMouseUp(event:MouseEvent):void
		{
			var button:ToolButton = event.currentTarget as ToolButton;
			switch (button.kind)
			{
				case ToolButton.AUTO_ROTATE:
					switchAutoRotate();
					break;
				case ToolButton.MANUAL_ROTATE:
					cancelAutoRotateTimer();
					setupOperation(OPERATION_MANUAL_ROTATE);
					break;
				case ToolButton.MAGNIFIER:
					cancelAutoRotateTimer();
					setupOperation(OPERATION_MAGNIFY);
					break;
				case ToolButton.MUSIC:
					setMusicPlaying(!musicPlaying);
					break;
				case ToolButton.FULL_SCREEN:
					if (stage.displayState == StageDisplayState.NORMAL)
						enterFullScreen();
					else
						removeFullScreen();
					break;
				case ToolButton.ABOUT:
					openHome();
					break;
			}
		}

		/** Starts the turn again; from a branch it first returns to the root. */
		private function switchAutoRotate():void
		{
			cancelAutoRotateTimer();
			if (model.currentSequence != model.rootSequence)
				returnToRoot();
			setupOperation(OPERATION_AUTO_ROTATE);
		}

		private function setupOperation(operation:int):void
		{
			this.operation = operation;
			autoRotateButton.setSelected(operation == OPERATION_AUTO_ROTATE);
			manualRotateButton.setSelected(operation == OPERATION_MANUAL_ROTATE);
			magnifierButton.setSelected(operation == OPERATION_MAGNIFY);
			imageContainer.buttonMode = operation != OPERATION_MAGNIFY;
			if (operation == OPERATION_MAGNIFY)
				showTipForBigImages();
			else
				magnifier.hide();
			lastStepTime = getTimer();
		}

		private function showTipForBigImages():void
		{
			var keyFrame:KeyFrame = images[currentIndex];
			if (keyFrame != null && !animationDataLoader.isImageLoaded(keyFrame.bigImage))
				showSystemMessage(locale.loadingBigImages, 2000);
		}

		private function scheduleAutoRotate():void
		{
			cancelAutoRotateTimer();
			if (model.autoRotateDelay > 0)
				autoRotateTimeoutId = setTimeout(function():void
				{
					autoRotateTimeoutId = -1;
					if (!pressed && operation != OPERATION_MAGNIFY && branchDirection == 0)
						switchAutoRotate();
				}, model.autoRotateDelay);
		}

		private function cancelAutoRotateTimer():void
		{
			if (autoRotateTimeoutId >= 0)
				clearTimeout(autoRotateTimeoutId);
			autoRotateTimeoutId = -1;
		}

		private function enterFullScreen():void
		{
			try
			{
				stage.displayState = StageDisplayState.FULL_SCREEN;
			}
			catch (error:Error)
			{
				// The page does not allow full screen; the player stays as it is.
			}
		}

		private function removeFullScreen():void
		{
			try
			{
				stage.displayState = StageDisplayState.NORMAL;
			}
			catch (error:Error)
			{
			}
		}

		private function fullScreenHandler(event:FullScreenEvent):void
		{
			resizeStage();
		}

		private function resizeListener(event:Event):void
		{
			resizeStage();
		}

		/**
		 * Border round the player, the picture scaled to fit what is left above the strip and the
		 * 44-pixel toolbar; at the page's designed size the picture is shown at its own size.
		 */
		private function resizeStage():void
		{
			var width:Number = stage.stageWidth;
			var height:Number = stage.stageHeight;
			var border:int = model.showFrameBorder ? BORDER_WIDTH : 0;
			var stripHeight:int = subSequenceManager != null ? SubSequenceManager.HEIGHT : 0;
			var toolBarY:Number = height - border - TOOLBAR_HEIGHT;
			var areaX:Number = border + model.frameBorder;
			var areaY:Number = border + model.frameBorder;
			var areaWidth:Number = Math.max(1, width - 2 * areaX);
			var areaHeight:Number = Math.max(1, toolBarY - stripHeight - model.frameBorder - areaY);
			drawPlayerFrame(width, height, border);
			preLoader.x = areaX;
			preLoader.y = areaY;
			preLoader.layout(areaWidth, areaHeight);
			if (sourceImageWidth > 0 && sourceImageHeight > 0)
			{
				var scale:Number = Math.min(areaWidth / sourceImageWidth, areaHeight / sourceImageHeight);
				imageContainer.scaleX = imageContainer.scaleY = scale;
				imageContainer.x = Math.round(areaX + (areaWidth - sourceImageWidth * scale) / 2);
				imageContainer.y = Math.round(areaY + (areaHeight - sourceImageHeight * scale) / 2);
				imageContainer.scrollRect = new Rectangle(0, 0, sourceImageWidth, sourceImageHeight);
				imageContainer.graphics.clear();
				imageContainer.graphics.beginFill(0xffffff);
				imageContainer.graphics.drawRect(0, 0, sourceImageWidth, sourceImageHeight);
				imageContainer.graphics.endFill();
			}
			if (subSequenceManager != null)
			{
				subSequenceManager.layout();
				subSequenceManager.x = border;
				subSequenceManager.y = toolBarY - stripHeight;
			}
			layoutToolBar(border, toolBarY, width - 2 * border);
			systemMessage.x = areaX + 8;
			systemMessage.y = areaY + 8;
		}

		private function drawPlayerFrame(width:Number, height:Number, border:int):void
		{
			var g:Graphics = playerFrame.graphics;
			g.clear();
			g.beginFill(0xffffff);
			g.drawRect(0, 0, width, height);
			g.endFill();
			if (border > 0)
			{
				g.beginFill(0x869ca7);
				g.drawRect(0, 0, width, height);
				g.drawRect(border, border, width - 2 * border, height - 2 * border);
				g.endFill();
			}
		}

		private function layoutToolBar(x:Number, y:Number, width:Number):void
		{
			toolBar.x = x;
			toolBar.y = y;
			var g:Graphics = toolBar.graphics;
			g.clear();
			g.beginFill(0xe4edf8);
			g.drawRect(0, 0, width, TOOLBAR_HEIGHT);
			g.endFill();
			g.lineStyle(1, 0xc8bfe7);
			g.moveTo(0, 0);
			g.lineTo(width, 0);
			var left:Number = 8;
			var top:Number = (TOOLBAR_HEIGHT - ToolButton.SIZE) / 2;
			for each (var button:ToolButton in [autoRotateButton, manualRotateButton, magnifierButton])
			{
				if (button == null)
					return;
				button.x = left;
				button.y = top;
				left += ToolButton.SIZE + 6;
			}
			speedSlider.x = left + 4;
			speedSlider.y = TOOLBAR_HEIGHT / 2;
			var right:Number = width - 8;
			for each (button in [aboutButton, fullScreenButton, musicButton])
			{
				if (button == null)
					continue;
				right -= ToolButton.SIZE;
				button.x = right;
				button.y = top;
				right -= 6;
			}
			if (navigateLink != null)
			{
				navigateLink.x = Math.max(speedSlider.x + SpeedSlider.WIDTH + 8, right - navigateLink.width);
				navigateLink.y = (TOOLBAR_HEIGHT - navigateLink.height) / 2;
			}
		}

		private function onEnterFrame(event:Event):void
		{
			var now:int = getTimer();
			var interval:Number = 1000 / speedSlider.speed;
			if (now - lastStepTime < interval)
				return;
			lastStepTime = now;
			if (branchDirection != 0)
				stepBranch();
			else if (operation == OPERATION_AUTO_ROTATE && !pressed)
				showNextKeyframe();
		}

		private function showNextKeyframe():void
		{
			if (images.length > 0)
				showKeyFrame((currentIndex + 1) % images.length);
		}

		private function showPreviousKeyframe():void
		{
			if (images.length > 0)
				showKeyFrame((currentIndex + images.length - 1) % images.length);
		}

		/** The root's turn: its selected key frames, or every one when none is selected. */
		private function rootImages():Array
		{
			var turn:Array = new Array();
			for each (var keyFrame:KeyFrame in model.rootSequence.keyFrames)
			{
				if (keyFrame.selected)
					turn.push(keyFrame);
			}
			return turn.length > 0 ? turn : model.rootSequence.keyFrames.concat();
		}

		private function showRoot(index:int):void
		{
			model.currentSequence = model.rootSequence;
			branchDirection = 0;
			images = rootImages();
			showKeyFrame(index);
		}

		private function returnToRoot():void
		{
			var parent:KeyFrame = model.currentSequence.parentKeyFrame;
			var turn:Array = rootImages();
			showRoot(Math.max(0, turn.indexOf(parent)));
		}

		/** A branch plays from its parent frame to its last frame and stays there. */
		private function playBranch(branch:Sequence):void
		{
			cancelAutoRotateTimer();
			if (operation == OPERATION_AUTO_ROTATE)
				setupOperation(OPERATION_MANUAL_ROTATE);
			model.currentSequence = branch;
			images = new Array();
			if (branch.parentKeyFrame != null)
				images.push(branch.parentKeyFrame);
			images = images.concat(branch.keyFrames);
			showKeyFrame(0);
			branchDirection = 1;
			lastStepTime = getTimer();
		}

		private function playBranchFromStrip(branch:Sequence):void
		{
			if (branch.keyFrames.length > 0)
				playBranch(branch);
		}

		private function stepBranch():void
		{
			var next:int = currentIndex + branchDirection;
			if (next < 0)
			{
				returnToRoot();
				if (model.autoRotateDelay > 0)
					scheduleAutoRotate();
				return;
			}
			if (next >= images.length)
			{
				branchDirection = 0;
				return;
			}
			showKeyFrame(next);
		}

		private function clearSprite(sprite:Sprite):void
		{
			while (sprite.numChildren > 0)
				sprite.removeChildAt(0);
		}

		private function setToolButtonImage(button:ToolButton, selected:Boolean):void
		{
			if (button != null)
				button.setSelected(selected);
		}

		private function refreshCurrentKeyFrame():void
		{
			showKeyFrame(currentIndex);
		}

		private function showKeyFrame(index:int):void
		{
			if (images.length == 0)
				return;
			currentIndex = Math.max(0, Math.min(index, images.length - 1));
			var keyFrame:KeyFrame = images[currentIndex];
			picture.bitmapData = keyFrame.smallImage != null ? keyFrame.smallImage.bitmapData : null;
			picture.smoothing = true;
			if (operation == OPERATION_MAGNIFY && magnifier.visible)
				updateMagnifier();
		}

		private function onImageMouseDown(event:MouseEvent):void
		{
			if (!ready || !pictureArea().contains(event.stageX, event.stageY))
				return;
			pressed = true;
			pressX = mousePreviousX = imageContainer.mouseX;
			pressY = mousePreviousY = imageContainer.mouseY;
			dragTravel = 0;
			gestureDecided = false;
			cancelAutoRotateTimer();
		}

		private function pictureArea():Rectangle
		{
			return new Rectangle(imageContainer.x, imageContainer.y, sourceImageWidth * imageContainer.scaleX,
				sourceImageHeight * imageContainer.scaleY);
		}

		private function onImageMouseMove(event:MouseEvent):void
		{
			if (!ready)
				return;
			if (operation == OPERATION_MAGNIFY)
			{
				if (imageContainer.hitTestPoint(event.stageX, event.stageY))
					updateMagnifier();
				else
					magnifier.hide();
				return;
			}
			if (!pressed)
				return;
			var x:Number = imageContainer.mouseX;
			var y:Number = imageContainer.mouseY;
			if (!gestureDecided)
			{
				var dx:Number = x - pressX;
				var dy:Number = y - pressY;
				if (Math.max(Math.abs(dx), Math.abs(dy)) < DRAG_THRESHOLD)
					return;
				gestureDecided = true;
				if (answerGesture(dragTrigger(dx, dy)))
				{
					pressed = false;
					return;
				}
				if (model.currentSequence != model.rootSequence)
					return;
				if (operation == OPERATION_AUTO_ROTATE)
					setupOperation(OPERATION_MANUAL_ROTATE);
				mousePreviousX = pressX;
			}
			if (model.currentSequence != model.rootSequence || branchDirection != 0)
				return;
			// One picture per manualRotateSpeed pixels of horizontal travel.
			dragTravel += x - mousePreviousX;
			mousePreviousX = x;
			mousePreviousY = y;
			while (dragTravel >= manualRotateSpeed)
			{
				dragTravel -= manualRotateSpeed;
				showNextKeyframe();
			}
			while (dragTravel <= -manualRotateSpeed)
			{
				dragTravel += manualRotateSpeed;
				showPreviousKeyframe();
			}
		}

		private function onStageMouseUp(event:MouseEvent):void
		{
			if (!pressed)
				return;
			pressed = false;
			if (!gestureDecided && operation != OPERATION_MAGNIFY)
				answerGesture(Sequence.TRIGGER_TYPE_CLICK);
			if (model.currentSequence == model.rootSequence && operation != OPERATION_AUTO_ROTATE)
				scheduleAutoRotate();
		}

		private static function dragTrigger(dx:Number, dy:Number):int
		{
			if (Math.abs(dx) >= Math.abs(dy))
				return dx < 0 ? Sequence.TRIGGER_TYPE_LEFT : Sequence.TRIGGER_TYPE_RIGHT;
			return dy < 0 ? Sequence.TRIGGER_TYPE_UP : Sequence.TRIGGER_TYPE_DOWN;
		}

		/**
		 * On the root: enters the branch of the shown key frame whose trigger is the gesture and
		 * whose active zone holds the point where the gesture began. In a branch that has
		 * finished playing: the opposite gesture plays it back to its parent frame.
		 */
		private function answerGesture(trigger:int):Boolean
		{
			if (branchDirection != 0)
				return false;
			var sequence:Sequence = model.currentSequence;
			if (sequence == model.rootSequence)
			{
				var keyFrame:KeyFrame = images[currentIndex];
				for each (var branch:Sequence in keyFrame.subSequences)
				{
					if (branch.triggerType == trigger && branch.activeZone.contains(pressX, pressY) && branch.keyFrames.length > 0)
					{
						playBranch(branch);
						return true;
					}
				}
				return false;
			}
			if (trigger == Sequence.reverseTrigger(sequence.triggerType) || trigger == Sequence.TRIGGER_TYPE_CLICK)
			{
				branchDirection = -1;
				lastStepTime = getTimer();
				return true;
			}
			return false;
		}

		private function updateMagnifier():void
		{
			var keyFrame:KeyFrame = images[currentIndex];
			if (keyFrame == null || !animationDataLoader.isImageLoaded(keyFrame.bigImage))
			{
				magnifier.hide();
				return;
			}
			var big:BitmapData = keyFrame.bigImage.bitmapData;
			magnifier.show(big, imageContainer.mouseX, imageContainer.mouseY, big.width / Math.max(1, sourceImageWidth));
		}

		private function setMusicPlaying(playing:Boolean):void
		{
			if (musicChannel != null)
			{
				musicChannel.stop();
				musicChannel = null;
			}
			musicPlaying = false;
			if (playing && music != null)
			{
				try
				{
					musicChannel = music.play(0, int.MAX_VALUE);
					musicPlaying = musicChannel != null;
				}
				catch (error:Error)
				{
					musicPlaying = false;
				}
			}
			if (musicButton != null)
				musicButton.setOff(!musicPlaying);
		}

		private function openHome():void
		{
			if (model.zelHome.length > 0)
				navigateToURL(new URLRequest(model.zelHome), "_blank");
			else
				showSystemMessage("Web 3D " + version.toString(), 3000);
		}

		/** milliseconds 0 keeps the message until the next one. */
		private function showSystemMessage(text:String, milliseconds:int):void
		{
			if (messageTimeoutId >= 0)
				clearTimeout(messageTimeoutId);
			messageTimeoutId = -1;
			systemMessage.text = text;
			systemMessage.visible = true;
			setChildIndex(systemMessage, numChildren - 1);
			if (milliseconds > 0)
				messageTimeoutId = setTimeout(function():void
				{
					messageTimeoutId = -1;
					systemMessage.visible = false;
				}, milliseconds);
		}

		/**
		 * Lets the page ask what is shown: "loading", or "ready" with the sequence number (0 the
		 * root, then the branches in strip order), the picture's position in it and the mode.
		 */
		private function offerPlayerState():void
		{
			try
			{
				if (ExternalInterface.available)
					ExternalInterface.addCallback("playerState", playerState);
			}
			catch (error:Error)
			{
				// Pages that forbid scripting simply cannot ask.
			}
		}

		private function playerState():String
		{
			if (!ready)
				return systemMessage.visible ? "message " + systemMessage.text : "loading";
			var modes:Array = ["", "auto", "manual", "magnify"];
			return "ready " + model.sequenceIndexOf(model.currentSequence) + " " + currentIndex + " " + modes[operation] +
				(branchDirection != 0 ? " playing" : "");
		}
	}
}
